// Sound for the meters' tests: a square wave of signed 16-bit mono samples,
// whose every sample is at the peak a meter should show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// `frames` samples alternating between `level` and -`level` (of 32768),
// little-endian.
inline std::vector<char> SquareWave16(std::size_t frames, int level) {
  std::vector<char> sound;
  sound.reserve(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto sample =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(i % 2 ? level : -level));
    sound.push_back(static_cast<char>(sample & 0xff));
    sound.push_back(static_cast<char>(sample >> 8));
  }
  return sound;
}

}  // namespace testsupport
