// The recording meter's level from the program's own recording stream: its
// loudest recent piece, on the source it records.
#include "platform/pulse/recording_level.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/square_wave.h"

namespace {

using platform::pulse::RecordingLevel;
using std::chrono::milliseconds;
using testsupport::SquareWave16;

const RecordingLevel::Clock::time_point kStart{std::chrono::seconds(100)};

TEST(RecordingLevel, IsTheLoudestPieceOfTheLastFiftyMillisecondsOnThatSourceOnly) {
  RecordingLevel level;
  EXPECT_EQ(level.level("mic", kStart), std::nullopt) << "nothing recorded yet";

  const std::vector<char> loud = SquareWave16(441, 16384), quiet = SquareWave16(441, 1000);
  level.recorded("mic", loud.data(), loud.size(), kStart);
  level.recorded("mic", quiet.data(), quiet.size(), kStart + milliseconds(20));
  EXPECT_EQ(level.level("mic", kStart + milliseconds(40)), 16383);
  EXPECT_EQ(level.level("line", kStart + milliseconds(40)), std::nullopt)
      << "the meter measures another source than the recording";
  // The loud piece has left the window; the last one counts even once it is
  // older than the window.
  EXPECT_EQ(level.level("mic", kStart + milliseconds(60)), 999);
  EXPECT_EQ(level.level("mic", kStart + milliseconds(150)), 999);
  EXPECT_EQ(level.level("mic", kStart + milliseconds(300)), std::nullopt)
      << "a recording that delivers nothing any more is not read";

  level.recorded("mic", loud.data(), loud.size(), kStart + milliseconds(400));
  level.stopped();
  EXPECT_EQ(level.level("mic", kStart + milliseconds(400)), std::nullopt);
}

TEST(RecordingLevel, ARecordingMovedToAnotherSourceForgetsTheOldOne) {
  RecordingLevel level;
  const std::vector<char> loud = SquareWave16(441, 16384), quiet = SquareWave16(441, 1000);
  level.recorded("mic", loud.data(), loud.size(), kStart);
  level.recorded("line", quiet.data(), quiet.size(), kStart + milliseconds(10));
  EXPECT_EQ(level.level("line", kStart + milliseconds(20)), 999);
  EXPECT_EQ(level.level("mic", kStart + milliseconds(20)), std::nullopt);
}

}  // namespace
