/*
 * Hands one session at a time from a worker thread to the program's thread: request() sets
 * attempting_ and wakes run(), which makes the attempt and leaves its outcome in found_ for
 * take().
 */
#include "platform/pulse/reconnector.h"

#include <pthread.h>

namespace platform::pulse {

Reconnector::Reconnector(Open open, std::chrono::milliseconds pause)
    : open_(std::move(open)), pause_(pause) {}

Reconnector::~Reconnector() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wanted_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Reconnector::request() {
  {
    std::lock_guard lock(mutex_);
    if (attempting_ || found_ || std::chrono::steady_clock::now() < nextAttempt_) return;
    attempting_ = true;
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { run(); });
      pthread_setname_np(thread_.native_handle(), "velmora-reconnect");
    }
  }
  wanted_.notify_one();
}

std::unique_ptr<Session> Reconnector::take() {
  std::lock_guard lock(mutex_);
  return std::move(found_);
}

void Reconnector::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [this] { return attempting_ || quit_; });
    if (quit_) return;
    // Opening with the mutex released keeps request() and take() from waiting out a slow attempt;
    // attempting_ stays true meanwhile, so no second one starts.
    lock.unlock();
    std::unique_ptr<Session> session = open_();
    lock.lock();
    found_ = std::move(session);
    attempting_ = false;
    nextAttempt_ = std::chrono::steady_clock::now() + pause_;
  }
}

}  // namespace platform::pulse
