// The values of a layout's controls as the mixer interface has them, the
// same for every back end that reads its controls from a card or a server
// (bare ALSA, the sound server): volumes of 0..kVolumeMaximum read and
// written as one channel or each channel, switches and meters alike on
// every channel, a list's items on and off, the item a single-choice write
// chooses, and a range's steps. All counted in 64 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/multimedia.h"

namespace platform {

inline constexpr LONG kVolumeMaximum = 65535;
// Peak meters read 0..kMeterMaximum.
inline constexpr LONG kMeterMaximum = 32767;

// The steps of a range from `minimum` to `maximum`: none for a range with
// its minimum above its maximum, at most what a DWORD holds.
DWORD StepsOf(std::int64_t minimum, std::int64_t maximum);

// A volume of `volume` (one value per channel) into `values`: its loudest
// channel when read as one channel, else each channel.
void ReadVolume(const std::vector<LONG>& volume, std::span<LONG> values);
// `values` written to a volume of `now` (per channel): written as one
// channel, the loudest channel moves there and the balance is kept; else
// each channel takes its own.
std::vector<LONG> WrittenVolume(const std::vector<LONG>& now, std::span<const LONG> values);
// MIXERR_INVALVALUE unless every value is within 0..kVolumeMaximum.
MMRESULT CheckVolume(std::span<const LONG> values);
// `volume` with its loudest channel at `loudest` and the balance between
// channels kept (all at `loudest` when every channel is at 0).
std::vector<LONG> Scaled(std::vector<LONG> volume, LONG loudest);

// A list's items on and off into `values`, the same on each of `channels`.
void ReadList(const std::vector<bool>& on, DWORD channels, std::span<LONG> values);
// Which of `items` items a list write leaves on: those on in any channel.
std::vector<bool> WrittenItems(std::span<const LONG> values, DWORD channels, DWORD items);
// The item a write to a single-choice list chooses: the first it switched
// on (on now, not the one `selected` before). Callers write back every
// value they read with their new choice added, so the old one is usually
// still on. None when the write switched nothing new on.
std::optional<DWORD> ChosenItem(const std::vector<bool>& written, std::optional<DWORD> selected);

}  // namespace platform
