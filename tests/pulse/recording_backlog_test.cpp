// What of the recording's sound is kept: all of it while it is read on
// time, at the program's 50 ms ticks, however the server cuts it up and
// when a tick comes late; of a backlog read after the program was stopped,
// the first 100 ms, and then the sound on time again.
#include "platform/pulse/recording_backlog.h"

#include <gtest/gtest.h>

namespace pulse_test {
namespace {

using platform::pulse::RecordingBacklog;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::size_t kRate = 44100;  // bytes a second: 22050 Hz, 16-bit mono
constexpr std::size_t kFrame = 2;
constexpr std::size_t Bytes(std::int64_t us) {
  return kRate * static_cast<std::size_t>(us) / 1'000'000 / kFrame * kFrame;
}
// The source's own latency: a piece reaches the server this long after its
// last sound was recorded (the test microphone, a pipe, holds 280 ms).
constexpr microseconds kSourceLatency = milliseconds(280);

// A microphone recording pieces of `piece` one after another, and a program
// that reads what has come at its ticks.
class Recording {
 public:
  explicit Recording(microseconds piece) : piece_(piece) {}
  // Reads at `now` every piece that has reached the server.
  void readAt(microseconds now) {
    while (recorded_ + piece_ + kSourceLatency <= now) {
      recorded_ += piece_;
      const std::size_t bytes = Bytes(piece_.count());
      arrived += bytes;
      kept += backlog.keep(bytes, now - recorded_);
    }
  }
  RecordingBacklog backlog{kRate, kFrame};
  std::size_t arrived = 0;
  std::size_t kept = 0;

 private:
  microseconds piece_;
  microseconds recorded_{0};  // the end of the last piece read
};

struct Delivery {
  const char* what;
  microseconds piece;
  microseconds tick;
  int late;  // every this many ticks one comes a tick late (0: none)
};

TEST(RecordingBacklogTest, KeepsAllOfASoundReadOnTime) {
  const Delivery deliveries[] = {
      {"20 ms pieces read as they come", milliseconds(20), milliseconds(20), 0},
      {"the daemon's 6 ms pieces at the 50 ms ticks", milliseconds(6), milliseconds(50), 0},
      {"the daemon's 6 ms pieces, every fifth tick 50 ms late", milliseconds(6), milliseconds(50),
       5},
      {"graph cycles of 10.7 ms, every fifth tick 50 ms late", microseconds(10667),
       milliseconds(50), 5},
      {"20 ms pieces, every fifth tick 50 ms late", milliseconds(20), milliseconds(50), 5},
      {"20 ms pieces, every other tick 50 ms late", milliseconds(20), milliseconds(50), 2},
  };
  for (const Delivery& d : deliveries) {
    Recording recording(d.piece);
    for (int tick = 1; tick <= 1200; ++tick) {
      if (d.late != 0 && tick % d.late == 0) continue;  // read at the next one
      recording.readAt(tick * d.tick);
    }
    EXPECT_EQ(recording.kept, recording.arrived) << d.what;
  }
}

TEST(RecordingBacklogTest, AStop100MsLongLosesNothing) {
  Recording recording(milliseconds(20));
  microseconds now{0};
  for (int tick = 0; tick < 40; ++tick) recording.readAt(now += milliseconds(50));
  now += milliseconds(100);
  for (int tick = 0; tick < 40; ++tick) recording.readAt(now += milliseconds(50));
  EXPECT_EQ(recording.kept, recording.arrived);
}

TEST(RecordingBacklogTest, KeepsTheFirst100MsOfABacklogAndThenTheSoundOnTime) {
  Recording recording(milliseconds(20));
  microseconds now{0};
  for (int tick = 0; tick < 40; ++tick) recording.readAt(now += milliseconds(50));
  ASSERT_EQ(recording.kept, recording.arrived);
  // Stopped for 600 ms: the server hands over what it kept at once.
  now += milliseconds(600);
  const std::size_t arrivedBefore = recording.arrived;
  const std::size_t keptBefore = recording.kept;
  recording.readAt(now);
  const std::size_t backlog = recording.arrived - arrivedBefore;
  const std::size_t kept = recording.kept - keptBefore;
  ASSERT_GE(backlog, Bytes(580'000));
  // Read 600+ ms late, of which 150 ms is on time: the first 100 ms of the
  // rest, and the last 150 ms or so.
  // (The least age rises by 30 ms while the backlog is read.)
  EXPECT_NEAR(static_cast<double>(kept), static_cast<double>(Bytes(265'000)), Bytes(30'000));
  EXPECT_EQ(kept % kFrame, 0u) << "whole frames";
  // Then on time again, all of it.
  const std::size_t arrivedAfter = recording.arrived;
  const std::size_t keptAfter = recording.kept;
  for (int tick = 0; tick < 40; ++tick) recording.readAt(now += milliseconds(50));
  EXPECT_EQ(recording.kept - keptAfter, recording.arrived - arrivedAfter);
}

TEST(RecordingBacklogTest, ARestartedRecordingKeepsWhatComesFirst) {
  RecordingBacklog backlog(kRate, kFrame);
  EXPECT_EQ(backlog.keep(Bytes(20'000), milliseconds(20)), Bytes(20'000));
  EXPECT_EQ(backlog.keep(Bytes(300'000), milliseconds(400)), Bytes(100'000));
  EXPECT_EQ(backlog.keep(Bytes(20'000), milliseconds(380)), 0u);
  backlog.restart();
  EXPECT_EQ(backlog.keep(Bytes(20'000), milliseconds(360)), Bytes(20'000));
}

TEST(RecordingBacklogTest, ASourceWhoseLatencyGrewIsOnTimeAgainWithinSeconds) {
  RecordingBacklog backlog(kRate, kFrame);
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(backlog.keep(Bytes(20'000), milliseconds(30)), Bytes(20'000));
  // Moved to a source with 300 ms more latency: a backlog at first, then
  // on time again.
  int lastDropped = -1;
  for (int piece = 0; piece < 500; ++piece) {
    if (backlog.keep(Bytes(20'000), milliseconds(330)) < Bytes(20'000)) lastDropped = piece;
  }
  EXPECT_GE(lastDropped, 0);
  EXPECT_LT(lastDropped, 300) << "more than six seconds";
}

}  // namespace
}  // namespace pulse_test
