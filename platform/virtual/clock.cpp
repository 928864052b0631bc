/*
 * Provides two time sources for card threads: one that runs with the steady clock and one that
 * stands still until advance() moves it. With the first, a thread sleeps until its own deadline;
 * with the second, it sleeps until woken, and advance() makes each registered follower catch up
 * before returning.
 */
#include "platform/virtual/clock.h"

#include <algorithm>

namespace platform::virtualcard {

void Clock::follow(ClockFollower&) {}
void Clock::unfollow(ClockFollower&) {}

namespace {

class SteadyClock : public Clock {
 public:
  std::chrono::microseconds now() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 origin_);
  }

  void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::optional<std::chrono::microseconds> deadline) const override {
    // Deadlines count from origin_, as now() does, so adding it gives the steady clock's own time.
    if (deadline)
      wake.wait_until(lock, origin_ + *deadline);
    else
      wake.wait(lock);
  }

 private:
  const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

}  // namespace

std::shared_ptr<Clock> RealClock() { return std::make_shared<SteadyClock>(); }

std::chrono::microseconds ManualClock::now() const {
  return std::chrono::microseconds(micros_.load(std::memory_order_acquire));
}

// Time stands still between advances, and advance() wakes every follower
// itself, so a deadline never has to be waited for here.
void ManualClock::sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                             std::optional<std::chrono::microseconds> /*deadline*/) const {
  wake.wait(lock);
}

void ManualClock::follow(ClockFollower& follower) {
  std::lock_guard guard(followersMutex_);
  followers_.push_back(&follower);
}

void ManualClock::unfollow(ClockFollower& follower) {
  std::lock_guard guard(followersMutex_);
  std::erase(followers_, &follower);
}

void ManualClock::advance(std::chrono::microseconds d) {
  std::lock_guard advancing(advancing_);
  // Time moves before the followers settle, so their catch-up sees the new time. A step of zero
  // still settles them.
  if (d.count() > 0) micros_.fetch_add(d.count(), std::memory_order_acq_rel);
  std::lock_guard guard(followersMutex_);
  // followersMutex_ stays held meanwhile, so unfollow() waits and no follower disappears during
  // its settle(). Work done inside settle() must therefore not call follow() or unfollow() on this
  // clock.
  for (ClockFollower* follower : followers_) follower->settle();
}

}  // namespace platform::virtualcard
