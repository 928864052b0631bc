// The stream thread's pace (platform/alsa/stream_pace.h), on a clock the
// tests move: a device that never makes the thread wait, or wakes it and
// moves nothing, leaves the thread waiting, while a real device, a little
// fast or slow against the machine's clock, is never held back.
#include "platform/alsa/stream_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>

#include "platform/wave_timeline.h"

namespace alsa_test {
namespace {

using platform::alsa::StreamPace;
using namespace std::chrono_literals;

constexpr unsigned kRate = 22050;
constexpr std::uint64_t kBuffer = kRate / 5;   // 200 ms, as the back end asks for
constexpr std::uint64_t kPeriod = kRate / 50;  // 20 ms

const StreamPace::Clock::time_point kStart{};

struct RetryCase {
  const char* name;
  std::uint64_t moved;
  bool deviceWoke;
  bool onDevice;  // the next wait, as the stream asks for it (-1: no bound)
  int boundMs;
  bool expectOnDevice;
  int expectBoundMs;
};

std::ostream& operator<<(std::ostream& out, const RetryCase& c) { return out << c.name; }

class StreamPaceRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(StreamPaceRetry, TheNextWait) {
  const RetryCase& c = GetParam();
  StreamPace pace;
  pace.start(kRate, kBuffer, kPeriod, kStart);
  pace.served(c.moved, c.deviceWoke, kStart + 5ms);
  const StreamPace::Wait wait = pace.next(c.onDevice, c.boundMs, kStart + 5ms);
  EXPECT_EQ(wait.onDevice, c.expectOnDevice);
  EXPECT_EQ(wait.boundMs, c.expectBoundMs);
}

constexpr int kRetry = static_cast<int>(platform::timeline::kDeviceRetry.count());

INSTANTIATE_TEST_SUITE_P(
    Rounds, StreamPaceRetry,
    ::testing::Values(
        // A resume or a write answering -EAGAIN to a device that said it
        // was ready: asked again later, not at once.
        RetryCase{"WokenMovedNothing", 0, true, true, -1, false, kRetry},
        RetryCase{"WokenMovedNothingWithALongerBound", 0, true, true, 100, false, kRetry},
        RetryCase{"WokenMovedNothingWithAShorterBound", 0, true, true, 3, false, 3},
        // Waking to move sound, or waking for the program's call or the
        // stream's own bound: the wait the stream asks for.
        RetryCase{"WokenMovedAPeriod", kPeriod, true, true, 100, true, 100},
        RetryCase{"NotWokenMovedNothing", 0, false, true, 10, true, 10},
        RetryCase{"NotWaitingOnTheDevice", kPeriod, true, false, -1, false, -1}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

// A device that never makes the thread wait hands over a buffer each round
// at once; the thread's rounds follow the waits it is given. Over 10 s of
// the clock, it moves about the device's rate, in few rounds, where an
// unpaced thread would go round without end.
TEST(StreamPace, ADeviceThatNeverBlocksIsMovedAtItsRate) {
  StreamPace pace;
  pace.start(kRate, kBuffer, kPeriod, kStart);
  auto now = kStart;
  std::uint64_t moved = 0;
  long rounds = 0;
  bool woke = false;
  while (now < kStart + 10s && rounds < 1'000'000) {
    ++rounds;
    if (!pace.held(now)) {
      const std::uint64_t frames = woke ? kBuffer : 0;
      moved += frames;
      pace.served(frames, woke, now);
    }
    const StreamPace::Wait wait = pace.next(true, 100, now);
    // The device's descriptors are always ready: a wait on them ends at once.
    woke = wait.onDevice;
    if (!wait.onDevice) now += std::chrono::milliseconds(wait.boundMs);
  }
  ASSERT_GE(now, kStart + 10s) << "the thread went round " << rounds << " times in no time";
  EXPECT_LE(rounds, 2000);
  EXPECT_GE(moved, 10 * kRate);
  EXPECT_LE(moved, 10 * kRate * 5 / 4 + 3 * kBuffer) << "more than the device's rate";
}

// Real devices, whose clock runs 0.5 % fast or slow against the machine's,
// each round moving what the device has for the thread: a full buffer at
// the start (a recording the program started late, an empty playback
// buffer), then what its clock has moved since. Over ten minutes the
// thread is never held.
TEST(StreamPace, ARealDeviceIsNeverHeld) {
  for (const double speed : {1.005, 1.0, 0.995}) {
    SCOPED_TRACE(speed);
    StreamPace pace;
    pace.start(kRate, kBuffer, kPeriod, kStart);
    std::uint64_t clockFrames = 0;  // what the device's clock has moved
    std::uint64_t moved = 0;
    for (auto now = kStart; now < kStart + 600s; now += 20ms) {
      const auto elapsed = std::chrono::duration<double>(now - kStart).count();
      clockFrames = kBuffer + static_cast<std::uint64_t>(elapsed * kRate * speed);
      ASSERT_FALSE(pace.held(now)) << "held " << elapsed << " s in";
      pace.served(clockFrames - moved, true, now);
      moved = clockFrames;
      ASSERT_TRUE(pace.next(true, 100, now).onDevice);
    }
  }
}

}  // namespace
}  // namespace alsa_test
