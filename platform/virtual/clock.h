// The virtual card's time source. In a normal run the card follows the
// steady clock; tests hand it a ManualClock and move time on themselves, so
// every buffer is filled and played at a moment the test chooses.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::virtualcard {

// A thread that does timed work for a card. ManualClock::advance asks each
// one to catch up and waits for it.
class ClockFollower {
 public:
  virtual ~ClockFollower() = default;
  // Returns once the thread has done all work due at the clock's present time.
  virtual void settle() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Card time since the clock began.
  virtual std::chrono::microseconds now() const = 0;

  // Called by a card's thread, holding `lock`: waits on `wake` until card
  // time reaches `deadline` (no deadline: until woken). May return early.
  virtual void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          std::optional<std::chrono::microseconds> deadline) const = 0;

  virtual void follow(ClockFollower& follower);
  virtual void unfollow(ClockFollower& follower);
};

// Follows the steady clock from the moment it is made; the default in a
// normal run.
std::shared_ptr<Clock> RealClock();

// Time that moves only when a test says so. It starts at 0.
class ManualClock : public Clock {
 public:
  std::chrono::microseconds now() const override;
  void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::optional<std::chrono::microseconds> deadline) const override;
  void follow(ClockFollower& follower) override;
  void unfollow(ClockFollower& follower) override;

  // Moves time on by `d` (a negative step is ignored) and returns only once
  // every card on this clock has done all work due up to the new time: every
  // input buffer whose fill time has passed is full and done, every output
  // buffer whose play time is over is played and done.
  void advance(std::chrono::microseconds d);

 private:
  std::atomic<std::int64_t> micros_{0};
  std::mutex advancing_;  // one advance at a time
  std::mutex followersMutex_;
  std::vector<ClockFollower*> followers_;
};

}  // namespace platform::virtualcard
