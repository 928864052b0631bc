// How often a stream's thread may go round. A device makes the thread wait
// in poll() until it can move sound. One that never makes it wait (a
// `null` PCM, which plays into nothing and records silence at once), or
// that wakes the wait and then moves nothing (a resume that keeps
// answering -EAGAIN, a write that answers -EAGAIN), would have the thread
// go round as fast as the processor lets it. So after each round:
// - a round the device woke that moved nothing leaves the device out of
//   the next wait, which lasts timeline::kDeviceRetry at most;
// - sound moved faster than the device's rate holds the thread, serving
//   nothing, until the rate has caught up. A real device is never held: it
//   moves at most its buffer ahead of its clock (the unread recording, or
//   the room of an empty playback buffer), and its clock runs at most a
//   little fast against the machine's. Counts start afresh every
//   timeline::kPaceWindow, keeping at most a buffer of what was ahead, so
//   that no drift of a real device's clock adds up.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::alsa {

class StreamPace {
 public:
  using Clock = std::chrono::steady_clock;

  // A device of `rate` frames a second, of `bufferFrames` and
  // `periodFrames`, started at `now`.
  void start(unsigned rate, std::uint64_t bufferFrames, std::uint64_t periodFrames,
             Clock::time_point now);

  // Whether the thread is held at `now`: it serves nothing then.
  bool held(Clock::time_point now) const;
  // A round served at `now`: it moved `frames`, and it was woken by the
  // device (its descriptors said it was ready) or not.
  void served(std::uint64_t frames, bool deviceWoke, Clock::time_point now);

  struct Wait {
    bool onDevice;  // whether the wait includes the device's descriptors
    int boundMs;    // -1 for no bound
  };
  // The next wait, given what the stream asks for: to wait on the device
  // or not, and at most `boundMs` (-1 for no bound).
  Wait next(bool onDevice, int boundMs, Clock::time_point now) const;

 private:
  // Frames the device may be ahead of its clock before the thread is held.
  std::uint64_t slack() const { return 2 * buffer_ + period_; }

  unsigned rate_ = 1;
  std::uint64_t buffer_ = 0;
  std::uint64_t period_ = 0;
  Clock::time_point since_{};  // the window's start
  std::uint64_t moved_ = 0;    // frames moved in the window, with what was ahead at its start
  bool idle_ = false;          // the last round was woken by the device and moved nothing
};

}  // namespace platform::alsa
