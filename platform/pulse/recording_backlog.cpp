#include "platform/pulse/recording_backlog.h"

#include <algorithm>

namespace platform::pulse {

RecordingBacklog::RecordingBacklog(std::size_t bytesPerSecond, std::size_t frame)
    : bytesPerSecond_(bytesPerSecond), frame_(frame) {}

std::size_t RecordingBacklog::keep(std::size_t bytes, std::chrono::steady_clock::time_point now) {
  if (last_) {
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - *last_).count();
    // Drained a little faster than real time, so that a sound card whose
    // clock runs fast against this machine's does not fill it over hours.
    const auto drained = static_cast<std::size_t>(std::max<std::int64_t>(since, 0)) *
                         bytesPerSecond_ / 1'000'000 * 201 / 200;
    level_ = drained >= level_ ? 0 : level_ - drained;
  }
  last_ = now;
  const std::size_t bound =
      bytesPerSecond_ * static_cast<std::size_t>(kBacklog.count()) / 1000 / frame_ * frame_;
  const std::size_t room = bound > level_ ? (bound - level_) / frame_ * frame_ : 0;
  const std::size_t kept = std::min(bytes, room);
  level_ += kept;
  return kept;
}

void RecordingBacklog::restart() {
  level_ = 0;
  last_.reset();
}

}  // namespace platform::pulse
