// Single-value reads and writes of a bound mixer control, each through one
// small fixed block. Failed calls are logged to "mixerdebug.txt" in debug
// mode; a failed read also tells the user.
#pragma once

#include <cstdint>

#include "app/Module1.h"

// Writes `value` to every channel of `control` on mixer `mixer` (a device id:
// the window passes its MixerId). `channels` is accepted and not used. True
// when the mixer took the value; the result code is left in LastResult.
Boolean SetVolumeControl(std::uint32_t mixer, const MIXERCONTROL& control, std::int32_t value,
                         std::int16_t channels);

// Reads the value of `control` (channel 0 for a control that is not
// uniform). On failure shows "GetVolumeControl Failed" and returns 0; the
// result code is left in LastResult either way.
std::int32_t GetVolumeControl(std::uint32_t mixer, const MIXERCONTROL& control,
                              std::int16_t channels);
