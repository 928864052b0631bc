// The peak meters of a card without meters of its own: the peaks of the
// sound that this program records and plays, set by the wave devices'
// threads and read by the mixer. Never a second stream on the device:
// hardware devices are exclusive.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/multimedia.h"

namespace platform::alsa {

struct SoundLevels {
  std::atomic<LONG> playback{0};   // what is being played now
  std::atomic<LONG> recording{0};  // what was recorded last
};

// The peak of a piece of sound as a meter value, 0..32767; `bytesPerSample`
// 1 (unsigned 8-bit) or 2 (signed 16-bit little-endian).
LONG PeakOf(const char* sound, std::size_t bytes, unsigned bytesPerSample);

}  // namespace platform::alsa
