/*
 * Cuts recorded and played sound into pieces, keeps the peak of each in two short queues, and
 * answers meter reads from those. Recorded pieces age by arrival time. Played ones age by stream
 * position, against an anchor, a position with the moment it was heard, which is carried forward
 * at the stream's byte rate. written() sets a provisional anchor as playing begins and played()
 * replaces it; playbackOpened() must come first, because it supplies the rate.
 */
#include "platform/pulse/own_levels.h"

#include <algorithm>

#include "platform/sound_peak.h"

namespace platform::pulse {
namespace {

// A recording that delivered nothing for this long has stopped delivering
// (its source suspended, say): the meter goes back to a stream of its own.
constexpr std::chrono::milliseconds kFresh{200};

// Multiplies before dividing so that short spans keep their bytes: 10 ms at 176,400 bytes a second
// gives 1,764.
std::int64_t BytesIn(std::chrono::microseconds span, std::uint64_t bytesPerSecond) {
  return span.count() * static_cast<std::int64_t>(bytesPerSecond) / 1'000'000;
}

}  // namespace

void OwnLevels::recorded(std::string_view device, const char* sound, std::size_t bytes,
                         Clock::time_point now) {
  const LONG peak = PeakOf(sound, bytes, 2);
  std::lock_guard lock(mutex_);
  if (device != recordingDevice_) {
    recordingDevice_ = device;
    recorded_.clear();
  }
  recorded_.push_back({now, peak});
  while (recorded_.size() > 1 && recorded_.front().at < now - kWindow) recorded_.pop_front();
}

void OwnLevels::recordingStopped() {
  std::lock_guard lock(mutex_);
  recorded_.clear();
}

std::optional<LONG> OwnLevels::recording(std::string_view source, Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  // Pieces between 50 and 200 ms old still give a level, so a late delivery does not make the
  // meter change streams.
  if (recorded_.empty() || source != recordingDevice_ || recorded_.back().at < now - kFresh) {
    return std::nullopt;
  }
  // The last piece counts even when it came a little before the window.
  LONG peak = recorded_.back().peak;
  for (const Recorded& piece : recorded_) {
    // Old pieces are dropped only when a new one arrives, so the age is checked again here.
    if (piece.at >= now - kWindow) peak = std::max(peak, piece.peak);
  }
  return peak;
}

void OwnLevels::playbackOpened(std::uint64_t bytesPerSecond) {
  std::lock_guard lock(mutex_);
  playbackOpen_ = true;
  bytesPerSecond_ = bytesPerSecond;
  written_.clear();
  playing_ = false;
}

void OwnLevels::playbackClosed() {
  std::lock_guard lock(mutex_);
  playbackOpen_ = false;
  written_.clear();
  playing_ = false;
}

void OwnLevels::written(std::uint64_t at, const char* sound, std::size_t bytes, bool startsPlaying,
                        std::chrono::microseconds latency, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (startsPlaying || !playing_) {
    // May be negative, hence signed: at position 0 with 30 ms latency and 176,400 bytes a second
    // it is -5,292, and reaches 0 after 30 ms.
    anchorPosition_ = static_cast<std::int64_t>(at) - BytesIn(latency, bytesPerSecond_);
    anchorTime_ = now;
    playing_ = true;
  }
  // Whole frames of stereo 16-bit sound, so that no piece splits a sample.
  const std::size_t step =
      std::max<std::size_t>(4, static_cast<std::size_t>(BytesIn(kStep, bytesPerSecond_)) / 4 * 4);
  // The floor of 4 bytes keeps this loop advancing even at a rate of 0.
  for (std::size_t offset = 0; offset < bytes; offset += step) {
    const std::size_t length = std::min(step, bytes - offset);
    written_.push_back({at + offset, at + offset + length, PeakOf(sound + offset, length, 2)});
  }
  trimWritten(now);
}

void OwnLevels::played(std::uint64_t heard, bool playing, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  anchorPosition_ = static_cast<std::int64_t>(heard);
  anchorTime_ = now;
  playing_ = playing;
  trimWritten(now);
}

void OwnLevels::playbackStopped() {
  std::lock_guard lock(mutex_);
  written_.clear();
  playing_ = false;
}

std::optional<LONG> OwnLevels::playback(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  if (!playbackOpen_) return std::nullopt;
  if (!playing_) return 0;
  const std::int64_t heard = heardAt(now);
  const std::int64_t from = heard - windowBytes();
  LONG peak = 0;
  for (const Written& piece : written_) {
    // Counts pieces that overlap the window; those starting beyond the heard position are still
    // waiting to sound.
    if (static_cast<std::int64_t>(piece.end) > from &&
        static_cast<std::int64_t>(piece.start) <= heard) {
      peak = std::max(peak, piece.peak);
    }
  }
  return peak;
}

std::int64_t OwnLevels::heardAt(Clock::time_point now) const {
  return anchorPosition_ +
         BytesIn(std::chrono::duration_cast<std::chrono::microseconds>(now - anchorTime_),
                 bytesPerSecond_);
}

std::int64_t OwnLevels::windowBytes() const { return BytesIn(kWindow, bytesPerSecond_); }

void OwnLevels::trimWritten(Clock::time_point now) {
  const std::int64_t from = heardAt(now) - windowBytes();
  // Compared as signed, since a negative bound turned unsigned would empty the queue.
  while (!written_.empty() && static_cast<std::int64_t>(written_.front().end) <= from) {
    written_.pop_front();
  }
}

}  // namespace platform::pulse
