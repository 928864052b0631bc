// Names of the mixer interface's constants, and the conversions that let a
// 32-bit field be printed as an unsigned number. Discovery recognises lines
// and controls by these names, so each text is spelled exactly as the
// interface's constant.
#pragma once

#include <cstdint>
#include <string>

#include "platform/multimedia.h"

// The name of a control type (MIXERCONTROL.dwControlType), or "Unknown".
std::string ControlTypeName(DWORD controlType);
// The name of a line component type (MIXERLINE.dwComponentType), or "Unknown".
std::string ComponentTypeName(DWORD componentType);
// The name of a line status word (MIXERLINE.fdwLine) that is exactly one
// known flag, or "Unknown".
std::string LineStatusName(DWORD lineStatus);
// The name of a control class: a control type masked with
// MIXERCONTROL_CT_CLASS_MASK. "Unknown" for the undefined classes.
std::string ControlClassName(DWORD controlClass);
// The uniform, disabled and multiple flags of MIXERCONTROL.fdwControl as a
// list ("UNIFORM, DISABLED, MULTIPLE"), or "Not Set" when none is set.
std::string ControlFlagsName(DWORD controlFlags);

// The 32-bit pattern read as an unsigned number, 0 to 4294967295.
double UnsignedToDouble(std::int32_t value);
// The 32-bit pattern whose unsigned value is the nearest whole number to
// `value`. Values below 0 give 0 and values above 4294967295 give
// 0xFFFFFFFF (not-a-number gives 0), so no input leaves the 32-bit range.
std::int32_t DoubleToUnsigned(double value);
