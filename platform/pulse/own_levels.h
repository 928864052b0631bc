// The levels of the sound this program's own streams carry, for its meters.
//
// A peak-detect stream wakes the server and this program twenty times a
// second. While the program records from the source a meter measures, the
// recording stream already brings that sound, and while it plays, its
// playback is all the wave meter hears: the meters then read these levels
// and need no stream of their own.
//
// The recording's level is the loudest piece it delivered over the last
// kWindow. The playback's is the loudest of what is being heard now, over
// the same window: each written piece is kept by its place in the stream,
// and the place heard now is worked out from the last play position the
// server gave (or, until it has given one, from when the stream started
// playing), the sink's latency and the stream's rate.
//
// The streams report from their connection's thread; the mixer reads from
// the program's. A mutex keeps them apart: a stream may still live on a
// session the back end has left behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/multimedia.h"

namespace platform::pulse {

class OwnLevels {
 public:
  using Clock = std::chrono::steady_clock;
  // The span a meter reading covers: one tick of the program's timer.
  static constexpr std::chrono::milliseconds kWindow{50};
  // Pieces of played sound are measured in steps of this length.
  static constexpr std::chrono::milliseconds kStep{10};

  // --- the recording (signed 16-bit sound)

  // A piece the recording on `device` delivered at `now`.
  void recorded(std::string_view device, const char* sound, std::size_t bytes,
                Clock::time_point now);
  // The recording stopped, or closed: its level is no more.
  void recordingStopped();
  // The level of the running recording if it records `source` and
  // delivered within the window; nothing else.
  std::optional<LONG> recording(std::string_view source, Clock::time_point now) const;

  // --- the playback (signed 16-bit sound, `bytesPerSecond` of it)

  void playbackOpened(std::uint64_t bytesPerSecond);
  void playbackClosed();
  // `bytes` of sound written at stream position `at`; `startsPlaying`
  // when the stream had nothing left to play, so that it starts now, and
  // is heard `latency` later.
  void written(std::uint64_t at, const char* sound, std::size_t bytes, bool startsPlaying,
               std::chrono::microseconds latency, Clock::time_point now);
  // The server's answer, as of `now`: the stream position being heard;
  // a stream that is not playing is heard no more.
  void played(std::uint64_t heard, bool playing, Clock::time_point now);
  // Everything written was dropped, or has been heard.
  void playbackStopped();
  // The level of what the open stream plays now (0 while it plays
  // nothing); nothing while no stream is open.
  std::optional<LONG> playback(Clock::time_point now) const;

 private:
  struct Recorded {
    Clock::time_point at;
    LONG peak;
  };
  struct Written {
    std::uint64_t start, end;  // stream positions
    LONG peak;
  };
  // The stream position heard at `now` (lock held).
  std::int64_t heardAt(Clock::time_point now) const;
  // Forgets what was heard before the window (lock held).
  void trimWritten(Clock::time_point now);
  std::int64_t windowBytes() const;

  mutable std::mutex mutex_;
  std::string recordingDevice_;
  std::deque<Recorded> recorded_;  // by arrival
  bool playbackOpen_ = false;
  std::uint64_t bytesPerSecond_ = 0;
  std::deque<Written> written_;  // by stream position
  bool playing_ = false;
  std::int64_t anchorPosition_ = 0;  // heard at anchorTime_
  Clock::time_point anchorTime_{};
};

}  // namespace platform::pulse
