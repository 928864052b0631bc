/*
 * Measures how late each read is against a slowly rising least age, and rations what is kept while
 * reads stay late; keptOfBacklog_ carries the count from one keep() to the next.
 */
#include "platform/pulse/recording_backlog.h"

#include <algorithm>

namespace platform::pulse {

RecordingBacklog::RecordingBacklog(std::size_t bytesPerSecond, std::size_t frame)
    : bytesPerSecond_(bytesPerSecond), frame_(frame) {}

std::size_t RecordingBacklog::keep(std::size_t bytes, std::chrono::microseconds age) {
  if (!least_ || age < *least_) least_ = age;
  // Taken before the least age rises: 100 ms of sound raises it by 5 ms, which counts only from
  // the next read.
  const std::chrono::microseconds late = age - *least_;
  *least_ += std::chrono::microseconds(bytes * 50'000 / bytesPerSecond_);  // 5 % of its length
  if (late <= timeline::kLate) {
    keptOfBacklog_ = 0;  // on time: the backlog, if there was one, is over
    return bytes;
  }
  const std::size_t bound = bytesPerSecond_ *
                            static_cast<std::size_t>(timeline::kLateKept.count()) / 1000 / frame_ *
                            frame_;
  const std::size_t room = bound > keptOfBacklog_ ? (bound - keptOfBacklog_) / frame_ * frame_ : 0;
  const std::size_t kept = std::min(bytes, room);
  keptOfBacklog_ += kept;
  return kept;
}

void RecordingBacklog::restart() {
  keptOfBacklog_ = 0;
  // With no least age, the next read sets it and has no lateness.
  least_.reset();
}

}  // namespace platform::pulse
