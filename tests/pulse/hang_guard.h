// A hang detector: while a HangGuard lives, a watchdog thread waits for it
// to end; when `bound` passes first, the watchdog names what hung and ends
// the test program with a failure, so that a hang fails the test instead
// of stalling the run. It says nothing about speed below the bound.
//
//   { HangGuard guard("closing the window", std::chrono::seconds(1)); window->close(); }
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace pulse_test {

class HangGuard {
 public:
  HangGuard(std::string what, std::chrono::milliseconds bound);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watchdog_;
};

}  // namespace pulse_test
