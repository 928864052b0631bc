/*
 * The constructor starts a thread that sleeps on the condition variable, and the destructor wakes
 * it through the shared flag and joins it.
 */
#include "tests/pulse/hang_guard.h"

#include <cstdio>
#include <cstdlib>

namespace pulse_test {

HangGuard::HangGuard(std::string what, std::chrono::milliseconds bound)
    : watchdog_([this, what = std::move(what), bound] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (ended_.wait_for(lock, bound, [this] { return done_; })) return;
        std::fprintf(stderr, "HANG: %s did not finish within %lld ms\n", what.c_str(),
                     static_cast<long long>(bound.count()));
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, which could themselves wait on whatever
        // hangs.
        std::_Exit(EXIT_FAILURE);
      }) {}

HangGuard::~HangGuard() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  ended_.notify_all();
  watchdog_.join();
}

}  // namespace pulse_test
