/*
 * Turns the mixer interface's numeric codes into names by searching small fixed tables, and
 * converts 32-bit patterns to and from unsigned values held in a double. Types, classes and line
 * statuses are matched as whole values, whereas control flags are tested bit by bit and joined
 * into a list. Names are compared elsewhere as well as printed, so changing a spelling here
 * changes which lines and controls are recognised.
 */
#include "mixer/vocabulary.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

using NameTable = std::pair<DWORD, const char*>;

// The entry count is part of the type: one entry too many fails to compile, while one too few
// leaves a trailing entry with a null name. Change the number together with the rows, here and in
// the tables below.
constexpr std::array<NameTable, 30> kControlTypes{{
    {0x00000000, "MIXERCONTROL_CONTROLTYPE_CUSTOM"},
    {0x10010000, "MIXERCONTROL_CONTROLTYPE_BOOLEANMETER"},
    {0x10020000, "MIXERCONTROL_CONTROLTYPE_SIGNEDMETER"},
    {0x10020001, "MIXERCONTROL_CONTROLTYPE_PEAKMETER"},
    {0x10030000, "MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER"},
    {0x20010000, "MIXERCONTROL_CONTROLTYPE_BOOLEAN"},
    {0x20010001, "MIXERCONTROL_CONTROLTYPE_ONOFF"},
    {0x20010002, "MIXERCONTROL_CONTROLTYPE_MUTE"},
    {0x20010003, "MIXERCONTROL_CONTROLTYPE_MONO"},
    {0x20010004, "MIXERCONTROL_CONTROLTYPE_LOUDNESS"},
    {0x20010005, "MIXERCONTROL_CONTROLTYPE_STEREOENH"},
    {0x21010000, "MIXERCONTROL_CONTROLTYPE_BUTTON"},
    {0x30020000, "MIXERCONTROL_CONTROLTYPE_SIGNED"},
    {0x30030000, "MIXERCONTROL_CONTROLTYPE_UNSIGNED"},
    {0x30040000, "MIXERCONTROL_CONTROLTYPE_DECIBELS"},
    {0x30050000, "MIXERCONTROL_CONTROLTYPE_PERCENT"},
    {0x40020000, "MIXERCONTROL_CONTROLTYPE_SLIDER"},
    {0x40020001, "MIXERCONTROL_CONTROLTYPE_PAN"},
    {0x40020002, "MIXERCONTROL_CONTROLTYPE_QSOUNDPAN"},
    {0x50030000, "MIXERCONTROL_CONTROLTYPE_FADER"},
    {0x50030001, "MIXERCONTROL_CONTROLTYPE_VOLUME"},
    {0x50030002, "MIXERCONTROL_CONTROLTYPE_BASS"},
    {0x50030003, "MIXERCONTROL_CONTROLTYPE_TREBLE"},
    {0x50030004, "MIXERCONTROL_CONTROLTYPE_EQUALIZER"},
    {0x60030000, "MIXERCONTROL_CONTROLTYPE_MICROTIME"},
    {0x61030000, "MIXERCONTROL_CONTROLTYPE_MILLITIME"},
    {0x70010000, "MIXERCONTROL_CONTROLTYPE_SINGLESELECT"},
    {0x70010001, "MIXERCONTROL_CONTROLTYPE_MUX"},
    {0x71010000, "MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT"},
    {0x71010001, "MIXERCONTROL_CONTROLTYPE_MIXER"},
}};

// Values 0 and 0x1000 are also the interface's "undefined" destination and
// source types; the report names them by their FIRST aliases.
constexpr std::array<NameTable, 20> kComponentTypes{{
    {0x0000, "MIXERLINE_COMPONENTTYPE_DST_FIRST"},
    {0x0001, "MIXERLINE_COMPONENTTYPE_DST_DIGITAL"},
    {0x0002, "MIXERLINE_COMPONENTTYPE_DST_LINE"},
    {0x0003, "MIXERLINE_COMPONENTTYPE_DST_MONITOR"},
    {0x0004, "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS"},
    {0x0005, "MIXERLINE_COMPONENTTYPE_DST_HEADPHONES"},
    {0x0006, "MIXERLINE_COMPONENTTYPE_DST_TELEPHONE"},
    {0x0007, "MIXERLINE_COMPONENTTYPE_DST_WAVEIN"},
    {0x0008, "MIXERLINE_COMPONENTTYPE_DST_VOICEIN"},
    {0x1000, "MIXERLINE_COMPONENTTYPE_SRC_FIRST"},
    {0x1001, "MIXERLINE_COMPONENTTYPE_SRC_DIGITAL"},
    {0x1002, "MIXERLINE_COMPONENTTYPE_SRC_LINE"},
    {0x1003, "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE"},
    {0x1004, "MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER"},
    {0x1005, "MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC"},
    {0x1006, "MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE"},
    {0x1007, "MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER"},
    {0x1008, "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT"},
    {0x1009, "MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY"},
    {0x100A, "MIXERLINE_COMPONENTTYPE_SRC_ANALOG"},
}};

// Each row is a single flag, so a combined word such as 0x80000001 (source and active) equals no
// row and is named "Unknown", as is 0.
constexpr std::array<NameTable, 3> kLineStatuses{{
    {0x80000000, "MIXERLINE_LINEF_SOURCE"},
    {0x00000001, "MIXERLINE_LINEF_ACTIVE"},
    {0x00008000, "MIXERLINE_LINEF_DISCONNECTED"},
}};

// The keys are types already reduced to their class bits; an unmasked 0x50030001 finds nothing
// here.
constexpr std::array<NameTable, 8> kControlClasses{{
    {0x00000000, "MIXERCONTROL_CT_CLASS_CUSTOM"},
    {0x10000000, "MIXERCONTROL_CT_CLASS_METER"},
    {0x20000000, "MIXERCONTROL_CT_CLASS_SWITCH"},
    {0x30000000, "MIXERCONTROL_CT_CLASS_NUMBER"},
    {0x40000000, "MIXERCONTROL_CT_CLASS_SLIDER"},
    {0x50000000, "MIXERCONTROL_CT_CLASS_FADER"},
    {0x60000000, "MIXERCONTROL_CT_CLASS_TIME"},
    {0x70000000, "MIXERCONTROL_CT_CLASS_LIST"},
}};

// Whole-value lookup: a value matches an entry only when every bit agrees.
template <std::size_t N>
std::string NameOf(const std::array<NameTable, N>& table, DWORD value) {
  // The first match wins, so a second name for a value already in the table would never be
  // returned.
  for (const auto& [entryValue, name] : table) {
    if (entryValue == value) return name;
  }
  return "Unknown";
}

// The separator goes in front of every flag but the first, which leaves no comma at either end.
void AppendFlag(std::string& text, const char* flag) {
  if (!text.empty()) text += ", ";
  text += flag;
}

}  // namespace

std::string ControlTypeName(DWORD controlType) { return NameOf(kControlTypes, controlType); }

std::string ComponentTypeName(DWORD componentType) {
  return NameOf(kComponentTypes, componentType);
}

std::string LineStatusName(DWORD lineStatus) { return NameOf(kLineStatuses, lineStatus); }

std::string ControlClassName(DWORD controlClass) { return NameOf(kControlClasses, controlClass); }

std::string ControlFlagsName(DWORD controlFlags) {
  std::string text;
  // The order of these tests is the order in the text. Other bits add nothing, so a word holding
  // only such bits still reads "Not Set".
  if (controlFlags & MIXERCONTROL_CONTROLF_UNIFORM) AppendFlag(text, "UNIFORM");
  if (controlFlags & MIXERCONTROL_CONTROLF_DISABLED) AppendFlag(text, "DISABLED");
  if (controlFlags & MIXERCONTROL_CONTROLF_MULTIPLE) AppendFlag(text, "MULTIPLE");
  if (text.empty()) text = "Not Set";
  return text;
}

double UnsignedToDouble(std::int32_t value) {
  if (value >= 0) return value;
  // Adding 2^32 moves the negative patterns to the upper half: -1 becomes 4294967295 and
  // -2147483648 becomes 2147483648.
  return static_cast<double>(value) + 4294967296.0;
}

// Undoes UnsignedToDouble exactly for whole values in range; a value with a fraction is rounded
// first.
std::int32_t DoubleToUnsigned(double value) {
  // Out of the domain, clamp rather than convert: a double beyond the 32-bit
  // range has no defined conversion.
  if (std::isnan(value) || value <= 0.0) return 0;
  // As a signed number, -1 has the pattern 0xFFFFFFFF, the largest unsigned value.
  if (value >= 4294967295.0) return -1;
  // Round to the nearest whole number (halves to even) before moving the
  // upper half of the range onto the negative patterns.
  double whole = std::nearbyint(value);
  // The rounded number is tested, not the input: 2147483647.3 rounds to 2147483647 and must stay
  // as it is, since subtracting would give -2147483649, outside the range of the cast. 2147483648
  // becomes -2147483648.
  if (whole > 2147483647.0) whole -= 4294967296.0;
  return static_cast<std::int32_t>(whole);
}
