/*
 * Estimates which written sound is being heard at a given moment and reports its peak. Writes cut
 * the sound into short pieces, each stored with its stream positions and peak, while an anchor (a
 * position and the time it was heard) advances at the stream's rate. A write sets the anchor only
 * when playback starts; each device report replaces it. The public methods take the mutex, which
 * is not recursive, so the private helpers must run with it already held.
 */
#include "platform/heard_level.h"

#include <algorithm>

#include "platform/sound_peak.h"

namespace platform {

void HeardLevel::opened(unsigned rate, unsigned frameBytes, unsigned bytesPerSample) {
  std::lock_guard lock(mutex_);
  open_ = true;
  rate_ = rate;
  frameBytes_ = frameBytes;
  bytesPerSample_ = bytesPerSample;
  written_.clear();
  playing_ = false;
}

void HeardLevel::closed() {
  std::lock_guard lock(mutex_);
  open_ = false;
  written_.clear();
  playing_ = false;
}

void HeardLevel::written(std::uint64_t at, const char* sound, std::size_t bytes, bool startsPlaying,
                         std::chrono::microseconds latency, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!open_ || frameBytes_ == 0) return;
  // The anchor lies `latency` before the piece: at position 0 with 100 ms at 48000 frames a second
  // it is -4800, which is why positions heard are signed.
  if (startsPlaying || !playing_) {
    anchorPosition_ = static_cast<std::int64_t>(at) - framesIn(latency);
    anchorTime_ = now;
    playing_ = true;
  }
  // Whole frames, so that no piece splits a sample.
  const std::size_t step =
      std::max<std::int64_t>(1, framesIn(timeline::kMeterStep)) * std::size_t{frameBytes_};
  for (std::size_t offset = 0; offset + frameBytes_ <= bytes; offset += step) {
    // Cuts the last piece to whole frames: with 4-byte frames, 10 remaining bytes give 8, and the
    // odd 2 are not measured.
    const std::size_t length = std::min(step, bytes - offset) / frameBytes_ * frameBytes_;
    const std::uint64_t start = at + offset / frameBytes_;
    written_.push_back(
        {start, start + length / frameBytes_, PeakOf(sound + offset, length, bytesPerSample_)});
  }
  trimWritten(now);
}

void HeardLevel::played(std::uint64_t heard, bool playing, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  anchorPosition_ = static_cast<std::int64_t>(heard);
  anchorTime_ = now;
  playing_ = playing;
  trimWritten(now);
}

void HeardLevel::stopped() {
  std::lock_guard lock(mutex_);
  written_.clear();
  playing_ = false;
}

std::optional<LONG> HeardLevel::level(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  if (!open_) return std::nullopt;
  if (!playing_) return 0;
  const std::int64_t heard = heardAt(now);
  const std::int64_t from = heard - framesIn(timeline::kMeterWindow);
  LONG peak = 0;
  for (const Written& piece : written_) {
    // Pieces written but not yet reached start after `heard`, so they stay silent on the meter
    // until their turn.
    if (static_cast<std::int64_t>(piece.end) > from &&
        static_cast<std::int64_t>(piece.start) <= heard) {
      peak = std::max(peak, piece.peak);
    }
  }
  return peak;
}

std::int64_t HeardLevel::heardAt(Clock::time_point now) const {
  return anchorPosition_ +
         framesIn(std::chrono::duration_cast<std::chrono::microseconds>(now - anchorTime_));
}

std::int64_t HeardLevel::framesIn(std::chrono::microseconds span) const {
  // Multiplies before dividing to keep fractions of a second: 10,000 µs at 48000 gives 480 frames.
  return span.count() * static_cast<std::int64_t>(rate_) / 1'000'000;
}

void HeardLevel::trimWritten(Clock::time_point now) {
  const std::int64_t from = heardAt(now) - framesIn(timeline::kMeterWindow);
  while (!written_.empty() && static_cast<std::int64_t>(written_.front().end) <= from) {
    written_.pop_front();
  }
}

}  // namespace platform
