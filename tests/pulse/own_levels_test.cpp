// The meters' levels from the program's own streams: the recording's
// loudest recent piece, and the piece of the playback heard now, placed by
// the stream's position and the server's answers.
#include "platform/pulse/own_levels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using platform::pulse::OwnLevels;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::uint64_t kBytesPerSecond = 44100;  // 22050 Hz, 16-bit, one channel
const OwnLevels::Clock::time_point kStart{std::chrono::seconds(100)};

// `frames` 16-bit samples of a square wave at `level` (of 32768).
std::vector<char> Sound(std::size_t frames, int level) {
  std::vector<char> sound;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto sample =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(i % 2 ? level : -level));
    sound.push_back(static_cast<char>(sample & 0xff));
    sound.push_back(static_cast<char>(sample >> 8));
  }
  return sound;
}

std::size_t FramesIn(milliseconds span) {
  return static_cast<std::size_t>(span.count()) * kBytesPerSecond / 2 / 1000;
}

TEST(OwnRecordingLevel, IsTheLoudestPieceOfTheLastFiftyMillisecondsOnThatSourceOnly) {
  OwnLevels levels;
  EXPECT_EQ(levels.recording("mic", kStart), std::nullopt) << "nothing recorded yet";

  const std::vector<char> loud = Sound(441, 16384), quiet = Sound(441, 1000);
  levels.recorded("mic", loud.data(), loud.size(), kStart);
  levels.recorded("mic", quiet.data(), quiet.size(), kStart + milliseconds(20));
  EXPECT_EQ(levels.recording("mic", kStart + milliseconds(40)), 16383);
  EXPECT_EQ(levels.recording("line", kStart + milliseconds(40)), std::nullopt)
      << "the meter measures another source than the recording";
  // The loud piece has left the window; the last one counts even once it is
  // older than the window.
  EXPECT_EQ(levels.recording("mic", kStart + milliseconds(60)), 999);
  EXPECT_EQ(levels.recording("mic", kStart + milliseconds(150)), 999);
  EXPECT_EQ(levels.recording("mic", kStart + milliseconds(300)), std::nullopt)
      << "a recording that delivers nothing any more is not read";

  levels.recorded("mic", loud.data(), loud.size(), kStart + milliseconds(400));
  levels.recordingStopped();
  EXPECT_EQ(levels.recording("mic", kStart + milliseconds(400)), std::nullopt);
}

TEST(OwnRecordingLevel, ARecordingMovedToAnotherSourceForgetsTheOldOne) {
  OwnLevels levels;
  const std::vector<char> loud = Sound(441, 16384), quiet = Sound(441, 1000);
  levels.recorded("mic", loud.data(), loud.size(), kStart);
  levels.recorded("line", quiet.data(), quiet.size(), kStart + milliseconds(10));
  EXPECT_EQ(levels.recording("line", kStart + milliseconds(20)), 999);
  EXPECT_EQ(levels.recording("mic", kStart + milliseconds(20)), std::nullopt);
}

// The playback: 100 ms of silence (a cushion), 200 ms at half scale, then
// 200 ms at a quarter, written at once when the stream starts; the sink
// plays 40 ms behind.
class OwnPlaybackLevel : public testing::Test {
 protected:
  void SetUp() override {
    levels_.playbackOpened(kBytesPerSecond);
    std::vector<char> sound = Sound(FramesIn(milliseconds(100)), 0);
    const std::vector<char> half = Sound(FramesIn(milliseconds(200)), 16384);
    const std::vector<char> quarter = Sound(FramesIn(milliseconds(200)), 8192);
    sound.insert(sound.end(), half.begin(), half.end());
    sound.insert(sound.end(), quarter.begin(), quarter.end());
    levels_.written(0, sound.data(), sound.size(), true, milliseconds(40), kStart);
  }

  std::optional<LONG> At(milliseconds since) { return levels_.playback(kStart + since); }

  OwnLevels levels_;
};

TEST_F(OwnPlaybackLevel, FollowsWhatIsHeardNow) {
  struct Case {
    int ms;
    LONG level;
  };
  // Heard at t: the sound written (t - 40 ms) into the stream, over the 50
  // ms before it, measured in pieces of about 10 ms.
  for (const Case c : {Case{10, 0},
                       {100, 0},
                       {139, 0},
                       {160, 16383},
                       {300, 16383},
                       {345, 16383},
                       {405, 8191},
                       {520, 8191},
                       {600, 0}}) {
    EXPECT_EQ(At(milliseconds(c.ms)), c.level) << "at " << c.ms << " ms";
  }
}

TEST_F(OwnPlaybackLevel, TheServersPlayPositionCorrectsTheEstimate) {
  // The server says the stream started later than thought: at 200 ms it
  // was heard only 40 ms into the stream (the cushion).
  levels_.played(FramesIn(milliseconds(40)) * 2, true, kStart + milliseconds(200));
  EXPECT_EQ(At(milliseconds(250)), 0) << "still in the cushion";
  EXPECT_EQ(At(milliseconds(300)), 16383);
}

TEST_F(OwnPlaybackLevel, AStoppedOrClosedStreamReadsNothing) {
  levels_.played(FramesIn(milliseconds(150)) * 2, false, kStart + milliseconds(200));
  EXPECT_EQ(At(milliseconds(210)), 0) << "the stream ran dry";
  levels_.playbackStopped();
  EXPECT_EQ(At(milliseconds(210)), 0) << "reset";
  levels_.playbackClosed();
  EXPECT_EQ(At(milliseconds(210)), std::nullopt) << "no stream";
}

}  // namespace
