// Volumes on the 0..65535 scale against dB ranges and raw steps.
#include "platform/alsa/volume_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace platform::alsa;

struct DbCase {
  long db, minDb, maxDb;
  LONG position;
};

class DbScaleTest : public ::testing::TestWithParam<DbCase> {};

TEST_P(DbScaleTest, PositionOfDbAndBack) {
  const DbCase& c = GetParam();
  EXPECT_EQ(PositionFromDb(c.db, c.minDb, c.maxDb), c.position);
  EXPECT_NEAR(DbFromPosition(c.position, c.minDb, c.maxDb), double(c.db), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Ranges, DbScaleTest,
                         ::testing::Values(
                             // Up to 24 dB: linear in dB.
                             DbCase{-1200, -2400, 0, 32768}, DbCase{-2400, -2400, 0, 0},
                             DbCase{0, -2400, 0, 65535}, DbCase{-300, -1800, 600, 40959},
                             // Over 24 dB: linear in loudness (10^(dB/60)) above the lowest step.
                             DbCase{0, -6525, 0, 65535}, DbCase{-6525, -6525, 0, 0},
                             DbCase{-600, -6525, 0, 50856}, DbCase{-1800, -6525, 0, 29935},
                             // A lowest step that is silence counts from no loudness at all.
                             DbCase{-2000, kMuteDb, 0, 30419}));

TEST(RawScale, StepsSpreadEvenly) {
  EXPECT_EQ(PositionFromRaw(0, 0, 31), 0);
  EXPECT_EQ(PositionFromRaw(31, 0, 31), 65535);
  EXPECT_EQ(PositionFromRaw(16, 0, 31), 33825);  // 33824.5, rounded
  for (long raw = 0; raw <= 31; ++raw) {
    EXPECT_EQ(RawFromPosition(PositionFromRaw(raw, 0, 31), 0, 31), raw);
  }
  EXPECT_EQ(PositionFromRaw(5, 5, 5), 0) << "an element with one step";
  EXPECT_EQ(PositionFromRaw(0, 10, 5), 0) << "a range whose minimum is above its maximum";
  EXPECT_EQ(RawFromPosition(65535, 10, 5), 10);
}

// A full 32-bit range: its span does not fit a 32-bit long (armhf, i386).
TEST(RawScale, AFull32BitRangeDoesNotOverflow) {
  const long low = std::numeric_limits<std::int32_t>::min();
  const long high = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(PositionFromRaw(low, low, high), 0);
  EXPECT_EQ(PositionFromRaw(high, low, high), 65535);
  EXPECT_EQ(PositionFromRaw(0, low, high), 32768);
  EXPECT_EQ(RawFromPosition(0, low, high), low);
  EXPECT_EQ(RawFromPosition(65535, low, high), high);
  EXPECT_NEAR(double(RawFromPosition(32768, low, high)), 0.0, 65536.0);
}

}  // namespace
