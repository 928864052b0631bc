// How large the pieces are in which a device hands its recorded sound over,
// measured from when they arrive: a sound server that runs its graph in
// cycles delivers a cycle's sound at once, a cycle apart, however small the
// fragments it was asked for (pipewire-pulse sends a 4096-sample cycle as
// four or five 20 ms fragments together, every 85.3 ms). Pieces that arrive
// within timeline::kOneDelivery of each other came in one delivery. The granularity is
// the larger of the mean delivery and the mean time between deliveries,
// over the kMeasured deliveries after the first of a start (the first is
// left out: it holds what came before the start); until then, over those
// seen so far.
//
// Set on the recording's thread, read by the playback's when it plans a
// header.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace platform {

class PieceGauge {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMeasured = 3;

  // The recording (re)started: what arrives next is measured afresh.
  void restart();
  // `sound` arrived at `at`.
  void arrived(std::chrono::microseconds sound, Clock::time_point at);
  // Whether kMeasured deliveries have been measured.
  bool measured() const;
  // Nothing until one delivery after the first has been seen.
  std::optional<std::chrono::microseconds> granularity() const;

 private:
  mutable std::mutex mutex_;
  int begun_ = 0;                          // deliveries begun since the start, the first one too
  std::chrono::microseconds current_{0};   // the sound of the last one begun
  std::chrono::microseconds finished_{0};  // of the finished ones after the first
  Clock::time_point secondAt_;             // when the second began
  Clock::time_point lastBegunAt_;
  Clock::time_point lastAt_;
};

}  // namespace platform
