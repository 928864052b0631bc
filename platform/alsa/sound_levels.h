// The peak meters of a card without meters of its own: the peaks of the
// sound that this program records and plays, set by the wave devices'
// threads and read by the mixer. Never a second stream on the device:
// hardware devices are exclusive.
#pragma once

#include <atomic>

#include "platform/heard_level.h"
#include "platform/multimedia.h"
#include "platform/sound_peak.h"

namespace platform::alsa {

struct SoundLevels {
  HeardLevel playback;             // what is being heard now
  std::atomic<LONG> recording{0};  // what was recorded last
};

}  // namespace platform::alsa
