// The loop that talks to the sound server, on a pipe instead of a server:
// while nobody ticks it reads as anything arrives, on its own thread; while
// the program ticks, what arrives waits for the next tick and is read by the
// ticking thread, and the loop's thread still wakes for libpulse's timers,
// for a thread that waits for an answer, and once the ticks stop.
#include "platform/pulse/server_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/pulse/server_witness.h"

namespace pulse_test {
namespace {

using platform::pulse::ServerLoop;
using namespace std::chrono_literals;

// A pipe the loop watches. Each ring is answered by the loop's io callback,
// which notes the thread it ran on.
class Doorbell {
 public:
  explicit Doorbell(ServerLoop& loop) : loop_(loop) {
    EXPECT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
    loop_.lock();
    event_ = loop_.api()->io_new(loop_.api(), fds_[0], PA_IO_EVENT_INPUT, &Doorbell::OnRing, this);
    loop_.unlock();
  }
  ~Doorbell() {
    loop_.lock();
    loop_.api()->io_free(event_);
    loop_.unlock();
    close(fds_[0]);
    close(fds_[1]);
  }

  void ring() {
    const char c = 1;
    EXPECT_EQ(write(fds_[1], &c, 1), 1);
  }
  // Read without the loop's lock: letting go of it would read the pipe.
  int answers() const { return answers_.load(); }
  bool lastAnsweredHere() const { return answeredOn_.load() == std::this_thread::get_id(); }
  // Rings and ticks until a tick answers: from then on the loop's own
  // thread sleeps through what arrives.
  void tickUntilTheTickReads() {
    ASSERT_TRUE(Eventually([this] {
      ring();
      loop_.catchUp();
      return lastAnsweredHere();
    }));
  }

 private:
  static void OnRing(pa_mainloop_api* /*api*/, pa_io_event* /*event*/, int fd,
                     pa_io_event_flags_t /*flags*/, void* self) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    auto& bell = *static_cast<Doorbell*>(self);
    bell.answeredOn_.store(std::this_thread::get_id());
    ++bell.answers_;
    if (bell.then) bell.then();
  }

 public:
  std::function<void()> then;  // also done at each answer, from then on

  ServerLoop& loop_;
  int fds_[2] = {-1, -1};
  pa_io_event* event_ = nullptr;
  std::atomic<int> answers_{0};
  std::atomic<std::thread::id> answeredOn_;
};

// Long enough that the loop's thread never ends a hold within a test.
constexpr auto kLongHold = 600s;

TEST(ServerLoopTest, WithoutTicksTheLoopsThreadReadsAsSoonAsSomethingArrives) {
  ServerLoop loop(kLongHold);
  loop.start("loop-test");
  Doorbell bell(loop);
  bell.ring();
  ASSERT_TRUE(Eventually([&] { return bell.answers() == 1; }));
  EXPECT_FALSE(bell.lastAnsweredHere());
}

// A loop the test has ticked until the ticks do the reading.
class TickedLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.start("loop-test");
    bell.tickUntilTheTickReads();
  }
  ServerLoop loop{kLongHold};
  Doorbell bell{loop};
};

TEST_F(TickedLoopTest, WhileTheProgramTicksWhatArrivesIsReadAtTheNextTickOnTheTickingThread) {
  for (int tick = 0; tick < 20; ++tick) {
    const int before = bell.answers();
    bell.ring();
    loop.catchUp();
    EXPECT_EQ(bell.answers(), before + 1) << "tick " << tick;
    EXPECT_TRUE(bell.lastAnsweredHere()) << "tick " << tick;
  }
}

TEST_F(TickedLoopTest, AThreadWaitingForAnAnswerHasTheLoopReadAtOnce) {
  const int before = bell.answers();
  loop.holdEager();
  bell.ring();
  EXPECT_TRUE(Eventually([&] { return bell.answers() == before + 1; }));
  EXPECT_FALSE(bell.lastAnsweredHere());
  loop.releaseEager();
}

TEST_F(TickedLoopTest, WhatAThreadAsksForIsDoneWhenItLetsGoOfTheLock) {
  std::atomic<int> runs{0};
  loop.lock();
  pa_defer_event* deferred = loop.api()->defer_new(
      loop.api(),
      [](pa_mainloop_api* api, pa_defer_event* event, void* counter) {
        ++*static_cast<std::atomic<int>*>(counter);
        api->defer_enable(event, 0);
      },
      &runs);
  EXPECT_EQ(runs.load(), 0);
  loop.unlock();
  EXPECT_EQ(runs.load(), 1);
  loop.lock();
  loop.api()->defer_free(deferred);
  loop.unlock();
}

// A timer 30 ms from now that raises `fired`; with the loop's lock held.
pa_time_event* SetTimer(ServerLoop& loop, std::atomic<bool>& fired) {
  timeval when{};
  gettimeofday(&when, nullptr);
  when.tv_usec += 30'000;
  if (when.tv_usec >= 1'000'000) {
    when.tv_sec += 1;
    when.tv_usec -= 1'000'000;
  }
  return loop.api()->time_new(
      loop.api(), &when,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* flag) {
        static_cast<std::atomic<bool>*>(flag)->store(true);
      },
      &fired);
}

TEST_F(TickedLoopTest, TimersFireWhileTheLoopLeavesTheReadingToTheTicks) {
  std::atomic<bool> fired{false};
  loop.lock();
  pa_time_event* timer = SetTimer(loop, fired);
  loop.unlock();
  EXPECT_TRUE(Eventually([&] { return fired.load(); }));
  loop.lock();
  loop.api()->time_free(timer);
  loop.unlock();
}

// As the playback does with the answer to its question: the one waiting
// lets the loop sleep again from within what it read, and sets a timer.
TEST_F(TickedLoopTest, ATimerSetByWhatTheLoopReadsForAWaitingThreadFires) {
  std::atomic<bool> armed{false}, fired{false};
  pa_time_event* timer = nullptr;
  bell.then = [&] {
    if (!armed.load() || timer != nullptr) return;
    timer = SetTimer(loop, fired);
    loop.releaseEager();
  };
  loop.holdEager();
  // Answered once, the waiting loop polls for the next ring.
  bell.ring();
  ASSERT_TRUE(Eventually([&] { return bell.answers() > 0 && !bell.lastAnsweredHere(); }));
  armed.store(true);
  bell.ring();
  EXPECT_TRUE(Eventually([&] { return fired.load(); }));
  loop.lock();
  if (timer != nullptr) loop.api()->time_free(timer);
  loop.unlock();
}

TEST(ServerLoopTest, OnceTheTicksStopTheLoopsThreadReadsAgain) {
  ServerLoop loop(100ms);
  loop.start("loop-test");
  Doorbell bell(loop);
  bell.tickUntilTheTickReads();
  const int before = bell.answers();
  bell.ring();  // and no more ticks
  ASSERT_TRUE(Eventually([&] { return bell.answers() == before + 1; }));
  EXPECT_FALSE(bell.lastAnsweredHere());
}

}  // namespace
}  // namespace pulse_test
