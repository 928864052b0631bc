#include "platform/alsa/stream_pace.h"

#include <algorithm>

#include "platform/wave_timeline.h"

namespace platform::alsa {
namespace {

// Frames a device of `rate` plays in `span`, rounded down.
std::uint64_t FramesIn(StreamPace::Clock::duration span, unsigned rate) {
  const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
  return microseconds <= 0 ? 0 : static_cast<std::uint64_t>(microseconds) * rate / 1'000'000;
}

// A wait's bound in milliseconds: the lower of two, -1 being none.
int Lower(int boundMs, int otherMs) { return boundMs < 0 ? otherMs : std::min(boundMs, otherMs); }

}  // namespace

void StreamPace::start(unsigned rate, std::uint64_t bufferFrames, std::uint64_t periodFrames,
                       Clock::time_point now) {
  rate_ = std::max(rate, 1u);
  buffer_ = bufferFrames;
  period_ = periodFrames;
  since_ = now;
  moved_ = 0;
  idle_ = false;
}

bool StreamPace::held(Clock::time_point now) const {
  return moved_ > slack() + FramesIn(now - since_, rate_);
}

void StreamPace::served(std::uint64_t frames, bool deviceWoke, Clock::time_point now) {
  idle_ = deviceWoke && frames == 0;
  moved_ += frames;
  if (now - since_ < timeline::kPaceWindow) return;
  const std::uint64_t due = FramesIn(now - since_, rate_);
  moved_ = std::min(buffer_, moved_ > due ? moved_ - due : 0);
  since_ = now;
}

StreamPace::Wait StreamPace::next(bool onDevice, int boundMs, Clock::time_point now) const {
  if (held(now)) {
    // Until the clock has caught up with what was moved, less the slack.
    const auto until = since_ + std::chrono::microseconds((moved_ - slack()) * 1'000'000 / rate_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return {false, Lower(boundMs, static_cast<int>(std::max<long long>(left, 1)))};
  }
  if (idle_) {
    return {false, Lower(boundMs, static_cast<int>(timeline::kDeviceRetry.count()))};
  }
  return {onDevice, boundMs};
}

}  // namespace platform::alsa
