// The wave meter's level: the piece of the playback heard now, placed by the
// stream's position and the device's answers.
#include "platform/heard_level.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/square_wave.h"

namespace {

using platform::HeardLevel;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using testsupport::SquareWave16;

constexpr unsigned kRate = 22050;  // 16-bit, one channel
const HeardLevel::Clock::time_point kStart{std::chrono::seconds(100)};

std::size_t FramesIn(milliseconds span) {
  return static_cast<std::size_t>(span.count()) * kRate / 1000;
}

// The playback: 100 ms of silence (a cushion), 200 ms at half scale, then
// 200 ms at a quarter, written at once when the stream starts; the sink
// plays 40 ms behind.
class HeardLevelTest : public testing::Test {
 protected:
  void SetUp() override {
    level_.opened(kRate, 2, 2);
    std::vector<char> sound = SquareWave16(FramesIn(milliseconds(100)), 0);
    const std::vector<char> half = SquareWave16(FramesIn(milliseconds(200)), 16384);
    const std::vector<char> quarter = SquareWave16(FramesIn(milliseconds(200)), 8192);
    sound.insert(sound.end(), half.begin(), half.end());
    sound.insert(sound.end(), quarter.begin(), quarter.end());
    level_.written(0, sound.data(), sound.size(), true, milliseconds(40), kStart);
  }

  std::optional<LONG> At(milliseconds since) { return level_.level(kStart + since); }

  HeardLevel level_;
};

TEST_F(HeardLevelTest, FollowsWhatIsHeardNow) {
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

TEST_F(HeardLevelTest, TheDevicesPlayPositionCorrectsTheEstimate) {
  // The device says the stream started later than thought: at 200 ms it
  // was heard only 40 ms into the stream (the cushion).
  level_.played(FramesIn(milliseconds(40)), true, kStart + milliseconds(200));
  EXPECT_EQ(At(milliseconds(250)), 0) << "still in the cushion";
  EXPECT_EQ(At(milliseconds(300)), 16383);
}

TEST_F(HeardLevelTest, AStoppedOrClosedStreamReadsNothing) {
  level_.played(FramesIn(milliseconds(150)), false, kStart + milliseconds(200));
  EXPECT_EQ(At(milliseconds(210)), 0) << "the stream ran dry";
  level_.stopped();
  EXPECT_EQ(At(milliseconds(210)), 0) << "reset";
  level_.closed();
  EXPECT_EQ(At(milliseconds(210)), std::nullopt) << "no stream";
}

// Positions count frames whatever their size: unsigned 8-bit stereo here,
// 50 ms of silence and then 50 ms at full scale on both channels.
TEST(HeardLevelFrames, PositionsCountFramesOfAnySize) {
  HeardLevel level;
  level.opened(kRate, 2, 1);
  std::vector<char> sound(FramesIn(milliseconds(50)) * 2, static_cast<char>(128));
  sound.resize(FramesIn(milliseconds(100)) * 2, '\0');
  level.written(0, sound.data(), sound.size(), true, microseconds(0), kStart);
  EXPECT_EQ(level.level(kStart + milliseconds(40)), 0);
  EXPECT_EQ(level.level(kStart + milliseconds(70)), 32767);
  EXPECT_EQ(level.level(kStart + milliseconds(140)), 32767) << "the window looks back";
  EXPECT_EQ(level.level(kStart + milliseconds(160)), 0) << "all of it heard";
}

}  // namespace
