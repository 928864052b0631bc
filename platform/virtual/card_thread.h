// The thread that does a virtual card's timed work. Everything that touches
// the wave headers and the sound runs here, never on the caller's thread:
// the timed catch-up whenever card time reaches the next deadline, and the
// tasks that callers hand in and wait for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/virtual/clock.h"

namespace platform::virtualcard {

class CardThread : public ClockFollower {
 public:
  // `catchUp` does all work due at the card time it is given and returns
  // the card time at which more work falls due, if any.
  using CatchUp =
      std::function<std::optional<std::chrono::microseconds>(std::chrono::microseconds)>;

  CardThread(std::shared_ptr<Clock> clock, CatchUp catchUp);
  ~CardThread() override;
  CardThread(const CardThread&) = delete;
  CardThread& operator=(const CardThread&) = delete;

  // Runs `task` on the card's thread once the work due now is done, and
  // returns when it has run.
  void run(const std::function<void()>& task);

  void settle() override;

 private:
  struct Task {
    const std::function<void()>* work;
    bool done = false;
  };

  void loop();

  std::shared_ptr<Clock> clock_;
  CatchUp catchUp_;
  std::mutex mutex_;
  std::condition_variable wake_;  // work for the thread
  std::condition_variable done_;  // the thread finished something
  std::deque<Task*> tasks_;
  std::uint64_t settleRequests_ = 0;
  std::uint64_t settled_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace platform::virtualcard
