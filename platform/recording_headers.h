// A recording device's queue of headers and the sound it keeps between
// them, as every back end fills them. Sound taken in fills the queued
// headers in order; a full one gets its byte count, loses WHDR_INQUEUE and
// gains WHDR_DONE, in that order. Sound that arrives while no header is
// queued is kept, up to the latest timeline::kKeep of it (or what the
// device's granularity asks for, keepUpTo), and the next
// header queued starts with it: a program that queues its next header on a
// later tick of its timer misses nothing, while one that is later than that
// loses the older sound instead of falling further behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

#include "platform/multimedia.h"

namespace platform {

class RecordingHeaders {
 public:
  // `frame` and `bytesPerSecond` of the program's format.
  RecordingHeaders(std::size_t frame, std::size_t bytesPerSecond);

  // Keeps up to `keep` from now on, in whole frames.
  void keepUpTo(std::chrono::microseconds keep);
  // Queues a header, which starts with the sound kept if it is the only one.
  void add(WAVEHDR* header);
  // Takes in `bytes` of sound, in the program's format, that arrived.
  void take(const char* sound, std::size_t bytes);

  bool empty() const { return queue_.empty(); }
  // Room left in the first queued header, in bytes (0 when none is queued).
  std::size_t room() const;
  // The sound kept for the next header; nothing while one is queued.
  std::size_t heldBytes() const;
  std::chrono::microseconds held() const;

  // Forgets the sound kept: what comes next was recorded after a new start.
  void dropKept();
  // Hands back the first header if it holds some sound (a stop); empty
  // ones stay queued.
  void handBackStarted();
  // Hands back every header with what it holds.
  void handBackAll();

 private:
  void completeFirst();
  std::size_t keptBytes() const { return kept_.size() - keptFrom_; }

  std::size_t frame_;
  std::size_t bytesPerSecond_;
  std::size_t keepBytes_;  // timeline::kKeep or keepUpTo()'s, in whole frames
  std::deque<WAVEHDR*> queue_;
  DWORD filled_ = 0;          // bytes already in the first header
  std::vector<char> kept_;    // sound that arrived while none was queued,
  std::size_t keptFrom_ = 0;  // from here on
};

}  // namespace platform
