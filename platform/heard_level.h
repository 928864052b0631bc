// The level of what a playback device plays now, for the wave meter.
//
// What is heard lags what was written by all that the device, and the
// sound server behind it, hold: a header and more. A meter that showed the
// sound as it was written would move that long before the sound did. So
// each written piece is kept by its place in the stream, and the place heard
// now is worked out from the last play position the device gave (or, until
// it has given one, from when the stream started playing) and the stream's
// rate.
//
// Every back end that plays through a device of its own keeps its meter
// here: the device's thread reports what it writes and where the device
// plays, the program's thread reads the level at its ticks. A mutex keeps
// them apart.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/multimedia.h"
#include "platform/wave_timeline.h"

namespace platform {

class HeardLevel {
 public:
  using Clock = std::chrono::steady_clock;
  // A stream of `rate` frames a second opened; its frames are `frameBytes`
  // long, in samples of `bytesPerSample` (platform/sound_peak.h).
  void opened(unsigned rate, unsigned frameBytes, unsigned bytesPerSample);
  void closed();
  // `bytes` of sound written at stream position `at` (in frames);
  // `startsPlaying` when the stream had nothing left to play, so that it
  // starts now and is heard `latency` later.
  void written(std::uint64_t at, const char* sound, std::size_t bytes, bool startsPlaying,
               std::chrono::microseconds latency, Clock::time_point now);
  // The device's word, as of `now`: the stream position (in frames) being
  // heard; a stream that is not playing is heard no more.
  void played(std::uint64_t heard, bool playing, Clock::time_point now);
  // Everything written was dropped, or has been heard; positions may start
  // again from 0.
  void stopped();
  // The loudest of what the open stream plays now, over the window (0
  // while it plays nothing); nothing while no stream is open.
  std::optional<LONG> level(Clock::time_point now) const;

 private:
  struct Written {
    std::uint64_t start, end;  // stream positions
    LONG peak;
  };
  // The stream position heard at `now` (lock held).
  std::int64_t heardAt(Clock::time_point now) const;
  // Forgets what was heard before the window (lock held).
  void trimWritten(Clock::time_point now);
  std::int64_t framesIn(std::chrono::microseconds span) const;

  mutable std::mutex mutex_;
  bool open_ = false;
  unsigned rate_ = 0;
  unsigned frameBytes_ = 0;
  unsigned bytesPerSample_ = 0;
  std::deque<Written> written_;  // by stream position
  bool playing_ = false;
  std::int64_t anchorPosition_ = 0;  // heard at anchorTime_
  Clock::time_point anchorTime_{};
};

}  // namespace platform
