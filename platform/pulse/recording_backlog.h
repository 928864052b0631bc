// Sound that reaches the program long after it was recorded is a backlog:
// the server went on recording while the program was stopped (swapped out,
// say, or in a debugger), and hands over all it kept the moment the program
// reads again. Queued into the next buffers it would fill them faster than
// real time and add the whole stop to a loopback's delay for good; and a
// program that hands each full buffer to the playback at once would then
// write a buffer whose block still plays there. So of a backlog the first
// timeline::kLateKept is kept, which carries the sound on across the stop, and the
// rest dropped, until the sound read is on time again.
//
// What counts is when the sound was recorded, by the server's clock (the
// stream's read position against the source's), not when it is read: the
// program reads at the ticks of its timer, a tick's worth at once, and a
// tick that comes late hands over twice that, all of it on time. A source
// has a steady latency of its own (a pipe's buffer can hold 300 ms), so
// what is measured is the age beyond the least age seen lately; that
// least age may rise again, by 5 % of the sound read, for a source whose
// latency grew.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/wave_timeline.h"

namespace platform::pulse {

class RecordingBacklog {
 public:
  // Sound read at most timeline::kLate later than the least age is on
  // time.
  // `bytesPerSecond` and `frame` of the stream's format.
  RecordingBacklog(std::size_t bytesPerSecond, std::size_t frame);

  // How many of the first of `bytes` to keep (whole frames), the last of
  // which was recorded `age` before it is read; the rest is a backlog.
  std::size_t keep(std::size_t bytes, std::chrono::microseconds age);
  // The recording starts again: what arrives next is new.
  void restart();

 private:
  std::size_t bytesPerSecond_;
  std::size_t frame_;
  std::size_t keptOfBacklog_ = 0;                   // bytes of the present backlog kept
  std::optional<std::chrono::microseconds> least_;  // the least age lately
};

}  // namespace platform::pulse
