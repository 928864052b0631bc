// What of the recording's sound is kept: all of it while it comes as it is
// recorded, however the server cuts it up; of a backlog handed over after
// the program was stopped, the first 100 ms.
#include "platform/pulse/recording_backlog.h"

#include <gtest/gtest.h>

namespace pulse_test {
namespace {

using platform::pulse::RecordingBacklog;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::size_t kRate = 44100;  // bytes a second: 22050 Hz, 16-bit mono
constexpr std::size_t kFrame = 2;
constexpr std::size_t Bytes(int ms) {
  return kRate * static_cast<std::size_t>(ms) / 1000 / kFrame * kFrame;
}

const auto kStart = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

struct Delivery {
  const char* what;
  microseconds every;  // between wake-ups
  int pieces;          // at each wake-up
  int pieceMs;
  int late;  // every this many wake-ups one comes a wake-up late, with both
};

TEST(RecordingBacklogTest, KeepsAllOfASoundThatComesAsItIsRecorded) {
  const Delivery deliveries[] = {
      {"20 ms pieces", milliseconds(20), 1, 20, 0},
      {"the daemon's bus: three 6 ms pieces a wake-up", microseconds(18000), 3, 6, 0},
      {"graph cycles, now and then two at once", microseconds(10000), 1, 10, 7},
      {"20 ms pieces, every fourth a piece late", milliseconds(20), 1, 20, 4},
      {"read at the program's ticks: eight 6 ms pieces", milliseconds(48), 8, 6, 0},
      {"read at the ticks, every fifth tick a tick late", milliseconds(48), 8, 6, 5},
  };
  for (const Delivery& d : deliveries) {
    RecordingBacklog backlog(kRate, kFrame);
    std::size_t arrived = 0, kept = 0;
    auto now = kStart;
    for (int wake = 1; wake <= 3000; ++wake) {
      now += d.every;
      if (d.late != 0 && wake % d.late == 0) continue;  // comes with the next one
      const int times = d.late != 0 && wake % d.late == 1 && wake > 1 ? 2 : 1;
      for (int t = 0; t < times; ++t) {
        for (int p = 0; p < d.pieces; ++p) {
          arrived += Bytes(d.pieceMs);
          kept += backlog.keep(Bytes(d.pieceMs), now);
        }
      }
    }
    EXPECT_EQ(kept, arrived) << d.what;
  }
}

TEST(RecordingBacklogTest, KeepsTheFirst100MsOfABacklogAndThenTheSoundOnTime) {
  RecordingBacklog backlog(kRate, kFrame);
  auto now = kStart;
  for (int i = 0; i < 50; ++i) {
    now += milliseconds(20);
    ASSERT_EQ(backlog.keep(Bytes(20), now), Bytes(20));
  }
  // Stopped for 600 ms: the server hands over what it kept, in 30 pieces
  // over a few milliseconds; then the sound comes on time again.
  now += milliseconds(600);
  std::size_t kept = 0;
  for (int i = 0; i < 30; ++i) {
    now += microseconds(100);
    kept += backlog.keep(Bytes(20), now);
  }
  EXPECT_NEAR(static_cast<double>(kept), static_cast<double>(Bytes(100)), Bytes(3))
      << "the first 100 ms of the backlog, and no more";
  EXPECT_EQ(kept % kFrame, 0u) << "whole frames";
  std::size_t onTime = 0;
  for (int i = 0; i < 10; ++i) {
    now += milliseconds(20);
    onTime += backlog.keep(Bytes(20), now);
  }
  EXPECT_GE(onTime, Bytes(20) * 5) << "the sound on time is kept again within 100 ms";
  for (int i = 0; i < 10; ++i) {
    now += milliseconds(20);
    EXPECT_EQ(backlog.keep(Bytes(20), now), Bytes(20));
  }
}

TEST(RecordingBacklogTest, ARestartedRecordingKeepsWhatComesFirst) {
  RecordingBacklog backlog(kRate, kFrame);
  EXPECT_EQ(backlog.keep(Bytes(300), kStart), Bytes(100));
  backlog.restart();
  EXPECT_EQ(backlog.keep(Bytes(20), kStart), Bytes(20));
}

}  // namespace
}  // namespace pulse_test
