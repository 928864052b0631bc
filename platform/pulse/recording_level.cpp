/*
 * Keeps the recent peaks of the sound the program itself records, so that its level needs no
 * stream of its own; on nullopt the caller has to measure the source another way.
 */
#include "platform/pulse/recording_level.h"

#include <algorithm>

#include "platform/sound_peak.h"

namespace platform::pulse {
void RecordingLevel::recorded(std::string_view device, const char* sound, std::size_t bytes,
                              Clock::time_point now) {
  const LONG peak = PeakOf(sound, bytes, 2);
  std::lock_guard lock(mutex_);
  // Peaks of the former device must not count towards the new one's level.
  if (device != recordingDevice_) {
    recordingDevice_ = device;
    recorded_.clear();
  }
  recorded_.push_back({now, peak});
  while (recorded_.size() > 1 && recorded_.front().at < now - timeline::kMeterWindow)
    recorded_.pop_front();
}

void RecordingLevel::stopped() {
  std::lock_guard lock(mutex_);
  // With no pieces left, level() gives nullopt at once instead of waiting for the last one to go
  // stale.
  recorded_.clear();
}

std::optional<LONG> RecordingLevel::level(std::string_view source, Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  if (recorded_.empty() || source != recordingDevice_ ||
      recorded_.back().at < now - timeline::kRecordingFresh) {
    return std::nullopt;
  }
  // The last piece counts even when it came a little before the window.
  LONG peak = recorded_.back().peak;
  for (const Recorded& piece : recorded_) {
    if (piece.at >= now - timeline::kMeterWindow) peak = std::max(peak, piece.peak);
  }
  return peak;
}

}  // namespace platform::pulse
