// The level of the sound this program's recording stream brings, for the
// recording meter.
//
// A peak-detect stream wakes the server and this program twenty times a
// second. While the program records from the source a meter measures, the
// recording stream already brings that sound, and the meter then reads its
// level here and needs no stream of its own. (What the program plays is
// measured by platform/heard_level.h.)
//
// The level is the loudest piece the recording delivered over the last
// kWindow. The stream reports from its connection's thread; the mixer reads
// from the program's. A mutex keeps them apart: a stream may still live on a
// session the back end has left behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/multimedia.h"
#include "platform/wave_timeline.h"

namespace platform::pulse {

class RecordingLevel {
 public:
  using Clock = std::chrono::steady_clock;
  // A piece the recording on `device` delivered at `now`.
  void recorded(std::string_view device, const char* sound, std::size_t bytes,
                Clock::time_point now);
  // The recording stopped, or closed: its level is no more.
  void stopped();
  // The level of the running recording if it records `source` and
  // delivered within the window; nothing else.
  std::optional<LONG> level(std::string_view source, Clock::time_point now) const;

 private:
  struct Recorded {
    Clock::time_point at;
    LONG peak;
  };

  mutable std::mutex mutex_;
  std::string recordingDevice_;
  std::deque<Recorded> recorded_;  // by arrival
};

}  // namespace platform::pulse
