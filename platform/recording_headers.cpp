/*
 * Moves arriving sound into the program's queued headers, or into a bounded buffer while the queue
 * is empty. A new header alone in the queue replays that buffer through the same path as fresh
 * sound, so older sound comes first. Nothing here locks, so callers must serialize their calls.
 */
#include "platform/recording_headers.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/wave_timeline.h"

namespace platform {

RecordingHeaders::RecordingHeaders(std::size_t frame, std::size_t bytesPerSecond)
    : frame_(frame), bytesPerSecond_(bytesPerSecond), keepBytes_(0) {
  keepUpTo(timeline::kKeep);
}

void RecordingHeaders::keepUpTo(std::chrono::microseconds keep) {
  // Rounds down to whole frames: 12,345 µs at 176,400 bytes per second gives 2177 bytes, hence
  // 2176 with 4-byte frames. Sound already kept is trimmed only when take() next keeps some.
  keepBytes_ =
      bytesPerSecond_ * static_cast<std::size_t>(keep.count()) / 1'000'000 / frame_ * frame_;
}

void RecordingHeaders::add(WAVEHDR* header) {
  header->dwBytesRecorded = 0;
  queue_.push_back(header);
  if (queue_.size() > 1 || keptBytes() == 0) return;
  // The kept sound moves into the queue; take() keeps what does not fit.
  std::vector<char> kept(kept_.begin() + static_cast<std::ptrdiff_t>(keptFrom_), kept_.end());
  // Emptied before take(), which may append the leftover to kept_; otherwise that sound would be
  // there twice.
  dropKept();
  take(kept.data(), kept.size());
}

void RecordingHeaders::take(const char* sound, std::size_t bytes) {
  while (bytes > 0 && !queue_.empty()) {
    WAVEHDR* header = queue_.front();
    const std::size_t part = std::min<std::size_t>(bytes, header->dwBufferLength - filled_);
    std::memcpy(header->lpData + filled_, sound, part);
    filled_ += static_cast<DWORD>(part);
    sound += part;
    bytes -= part;
    if (filled_ == header->dwBufferLength) completeFirst();
  }
  if (bytes == 0) return;
  // Nowhere to put it: only the latest is kept.
  if (bytes >= keepBytes_) {
    // Skips whole frames only, so the samples stay aligned.
    sound += (bytes - keepBytes_) / frame_ * frame_;
    bytes -= (bytes - keepBytes_) / frame_ * frame_;
    dropKept();
  }
  kept_.insert(kept_.end(), sound, sound + bytes);
  // Rounds up, so the limit holds even if the excess is part of a frame.
  if (keptBytes() > keepBytes_)
    keptFrom_ += (keptBytes() - keepBytes_ + frame_ - 1) / frame_ * frame_;
  // What was dropped is erased once it is most of the buffer.
  if (keptFrom_ > kept_.size() / 2) {
    // Waiting until over half is stale avoids moving the buffer on each call.
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(keptFrom_));
    keptFrom_ = 0;
  }
}

std::size_t RecordingHeaders::room() const {
  return queue_.empty() ? 0 : queue_.front()->dwBufferLength - filled_;
}

std::size_t RecordingHeaders::heldBytes() const { return queue_.empty() ? keptBytes() : 0; }

std::chrono::microseconds RecordingHeaders::held() const {
  return std::chrono::microseconds(static_cast<std::int64_t>(heldBytes()) * 1'000'000 /
                                   static_cast<std::int64_t>(bytesPerSecond_));
}

void RecordingHeaders::dropKept() {
  kept_.clear();
  keptFrom_ = 0;
}

void RecordingHeaders::handBackStarted() {
  if (!queue_.empty() && filled_ > 0) completeFirst();
}

void RecordingHeaders::handBackAll() {
  while (!queue_.empty()) completeFirst();
}

void RecordingHeaders::completeFirst() {
  WAVEHDR* header = queue_.front();
  // Unlinked and counted before being marked done, since the program may then reuse the header.
  queue_.pop_front();
  header->dwBytesRecorded = filled_;
  filled_ = 0;
  MarkDone(*header);
}

}  // namespace platform
