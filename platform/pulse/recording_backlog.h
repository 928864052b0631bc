// Sound that reaches the program faster than it is recorded is a backlog:
// the server went on recording while the program was stopped (swapped out,
// say, or in a debugger), and hands over all it kept the moment the program
// reads again. Queued into the next buffers it would fill them faster than
// real time and add the whole stop to a loopback's delay for good; and a
// program that hands each full buffer to the playback at once would then
// write a buffer whose block still plays there. So of a backlog the first
// kBacklog is kept and the rest dropped.
//
// The measure is a leaky bucket: each piece adds its length, and the time
// between pieces drains it. While the sound comes as it is recorded, in
// pieces of 20 ms or the graph's cycles, it holds about a piece.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace platform::pulse {

class RecordingBacklog {
 public:
  // More than the most that arrives at once on time: a few pieces or
  // graph cycles late.
  static constexpr std::chrono::milliseconds kBacklog{100};

  // `bytesPerSecond` and `frame` of the stream's format.
  RecordingBacklog(std::size_t bytesPerSecond, std::size_t frame);

  // How many of the first of `bytes` arriving at `now` to keep (whole
  // frames); the rest is a backlog.
  std::size_t keep(std::size_t bytes, std::chrono::steady_clock::time_point now);
  // The recording starts again: what arrives next is new.
  void restart();

 private:
  std::size_t bytesPerSecond_;
  std::size_t frame_;
  std::size_t level_ = 0;  // bytes in the bucket
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace platform::pulse
