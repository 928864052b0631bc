/*
 * Sorts arriving sound into deliveries by the pause before each piece and turns their sizes and
 * starting times into a granularity, one mutex guarding the tallies.
 */
#include "platform/piece_gauge.h"

#include <algorithm>

#include "platform/wave_timeline.h"

namespace platform {

void PieceGauge::restart() {
  std::lock_guard lock(mutex_);
  begun_ = 0;
  current_ = finished_ = std::chrono::microseconds(0);
}

void PieceGauge::arrived(std::chrono::microseconds sound, Clock::time_point at) {
  std::lock_guard lock(mutex_);
  // The fifth delivery just closes the fourth; from then on the figures stand still until
  // restart().
  if (begun_ >= kMeasured + 2) return;
  if (begun_ == 0 || at - lastAt_ > timeline::kOneDelivery) {
    if (begun_ >= 2) finished_ += current_;
    ++begun_;
    if (begun_ == 2) secondAt_ = at;
    lastBegunAt_ = at;
    current_ = std::chrono::microseconds(0);
  }
  current_ += sound;
  lastAt_ = at;
}

bool PieceGauge::measured() const {
  std::lock_guard lock(mutex_);
  return begun_ >= kMeasured + 2;
}

std::optional<std::chrono::microseconds> PieceGauge::granularity() const {
  std::lock_guard lock(mutex_);
  // The deliveries after the first that a later one followed.
  const int finished = begun_ - 2;
  if (finished < 1) return std::nullopt;
  const auto apart =
      std::chrono::duration_cast<std::chrono::microseconds>(lastBegunAt_ - secondAt_) / finished;
  // Say deliveries two and three held 40 and 60 ms and the fourth began 120 ms after the second:
  // max(50, 60) gives 60 ms.
  return std::max(finished_ / finished, apart);
}

}  // namespace platform
