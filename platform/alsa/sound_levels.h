// The peak meters of a card without meters of its own: the peaks of the
// sound that this program records and plays (platform/sound_peak.h), set
// by the wave devices' threads and read by the mixer. Never a second stream
// on the device: hardware devices are exclusive.
#pragma once

#include <atomic>

#include "platform/multimedia.h"
#include "platform/sound_peak.h"

namespace platform::alsa {

struct SoundLevels {
  std::atomic<LONG> playback{0};   // what is being played now
  std::atomic<LONG> recording{0};  // what was recorded last
};

}  // namespace platform::alsa
