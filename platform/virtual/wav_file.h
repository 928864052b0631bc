// WAV files of the virtual card: a recorded input signal is read into the
// card's own sample format, and played output is appended to a record file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace platform::virtualcard {

// The card's one sample format: 8-bit unsigned mono PCM.
inline constexpr std::int64_t kSampleRate = 22050;
inline constexpr std::uint8_t kSilence = 128;

struct WavSound {
  std::vector<std::uint8_t> samples;  // 8-bit unsigned mono at kSampleRate
};

// Reads a PCM WAV file of 8 or 16 bits, any channel count and any rate, and
// converts it to the card's format (channels averaged, nearest sample at
// 22050 per second). Throws std::runtime_error saying what is wrong.
WavSound ReadWav(const std::filesystem::path& path);

// Appends samples in the card's format to a WAV file, creating it when it
// does not exist. An existing file must be 8-bit mono 22050 Hz PCM with its
// data at the end; anything else is left untouched and std::runtime_error is
// thrown.
void AppendWav(const std::filesystem::path& path, std::span<const std::uint8_t> samples);

}  // namespace platform::virtualcard
