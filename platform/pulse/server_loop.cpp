#include "platform/pulse/server_loop.h"

#include <pthread.h>

#include <algorithm>

namespace platform::pulse {
namespace {

// A catch-up reads what arrived, which may queue something for the server
// (a piece handed back, an answer), which the next round sends: it stops
// once a round finds nothing, or after this many.
constexpr int kMostRounds = 8;

}  // namespace

ServerLoop::ServerLoop(std::chrono::milliseconds hold) : hold_(hold), loop_(pa_mainloop_new()) {
  if (loop_ != nullptr) pa_mainloop_set_poll_func(loop_, &ServerLoop::Poll, this);
}

ServerLoop::~ServerLoop() {
  stop();
  if (loop_ != nullptr) pa_mainloop_free(loop_);
}

void ServerLoop::start(const char* name) {
  thread_ = std::thread([this] { run(); });
  pthread_setname_np(thread_.native_handle(), name);
}

void ServerLoop::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wakeParked();
    pa_mainloop_wakeup(loop_);  // ends a blocking poll
  }
  thread_.join();
}

void ServerLoop::lock() {
  mutex_.lock();
  if (std::this_thread::get_id() != loopThread_) ++depth_;
}

void ServerLoop::unlock() {
  if (std::this_thread::get_id() != loopThread_) {
    if (depth_ == 1 && parked_ && !iterating_) iterateUntilQuiet();
    --depth_;
  }
  mutex_.unlock();
}

void ServerLoop::catchUp() {
  std::lock_guard lock(mutex_);
  batchUntil_ = Clock::now() + hold_;
  if (parked_) {
    if (!iterating_) iterateUntilQuiet();
  } else if (eager_ == 0) {
    pa_mainloop_wakeup(loop_);  // leaves its blocking poll and sleeps
  }
}

void ServerLoop::holdEager() {
  std::lock_guard lock(mutex_);
  if (eager_++ == 0) wakeParked();
}

void ServerLoop::releaseEager() {
  std::lock_guard lock(mutex_);
  --eager_;
}

bool ServerLoop::eager() {
  std::lock_guard lock(mutex_);
  return eager_ > 0;
}

int ServerLoop::Poll(pollfd* fds, unsigned long count, int timeout, void* self) {
  auto& loop = *static_cast<ServerLoop*>(self);
  loop.nextDue_ =
      timeout < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeout);
  int ready = 0;
  if (loop.blocking_) {
    loop.mutex_.unlock();
    ready = ::poll(fds, count, timeout);
    loop.mutex_.lock();
  } else {
    ready = ::poll(fds, count, 0);
  }
  loop.lastReady_ = ready;
  return ready;
}

void ServerLoop::run() {
  std::unique_lock lock(mutex_);
  loopThread_ = std::this_thread::get_id();
  while (!quit_) {
    if (batching(Clock::now())) {
      parked_ = true;
      // Ticks move the hold on without waking this thread, which then
      // sleeps on once it finds that they did.
      do {
        parkedUntil_ = std::min(nextDue_, batchUntil_);
      } while (!parkedChanged_.wait_until(lock, parkedUntil_, [this] {
        return wake_ || quit_ || eager_ > 0;
      }) && Clock::now() < std::min(nextDue_, batchUntil_));
      parked_ = false;
      wake_ = false;
      if (!quit_) iterateUntilQuiet();
    } else {
      blocking_ = true;
      int result = pa_mainloop_prepare(loop_, -1);
      if (result >= 0) result = pa_mainloop_poll(loop_);
      if (result >= 0) result = pa_mainloop_dispatch(loop_);
      blocking_ = false;
      if (result < 0) {
        quit_ = true;  // the loop cannot go on
      } else if (batching(Clock::now())) {
        // What was dispatched may have set a timer: the loop learns when it
        // is due before it sleeps.
        iterateUntilQuiet();
      }
    }
  }
}

bool ServerLoop::batching(Clock::time_point now) const {
  return !quit_ && eager_ == 0 && now < batchUntil_;
}

void ServerLoop::iterateUntilQuiet() {
  iterating_ = true;
  for (int round = 0; round < kMostRounds && !quit_; ++round) {
    lastReady_ = -1;  // stays so when libpulse had deferred work and did not poll
    int dispatched = pa_mainloop_prepare(loop_, -1);
    if (dispatched >= 0) dispatched = pa_mainloop_poll(loop_);
    if (dispatched >= 0) dispatched = pa_mainloop_dispatch(loop_);
    if (dispatched < 0) {
      quit_ = true;
      wakeParked();
      break;
    }
    if (lastReady_ == 0 && dispatched == 0) break;
  }
  iterating_ = false;
  // What was dispatched may have set a timer sooner than the sleeping loop
  // wakes.
  if (parked_ && nextDue_ < parkedUntil_) wakeParked();
}

void ServerLoop::wakeParked() {
  if (!parked_) return;
  wake_ = true;
  parkedChanged_.notify_one();
}

}  // namespace platform::pulse
