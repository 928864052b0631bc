// The values every back end reads its controls with: a range's steps (none
// for an inverted range, a full 32-bit range whole), a volume read and
// written as one channel or each, counted in 64 bits, and the item a write
// to a single-choice list chooses.
#include "platform/mixer_values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Checks the value helpers as plain functions: numbers go in, and the returned or filled values
// are compared. Range steps and single-choice writes run from tables whose rows name the tests.
// Volumes and list reads use vectors whose size tells the helper how many channels are asked for.
struct StepsCase {
  const char* name;
  std::int64_t minimum, maximum;
  DWORD steps;
};

class RangeSteps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(RangeSteps, ARangeHasItsStepsOrNone) {
  EXPECT_EQ(platform::StepsOf(GetParam().minimum, GetParam().maximum), GetParam().steps);
}

// Held in 64 bits because the distance between these two bounds, 4294967295, does not fit a signed
// 32-bit integer.
constexpr std::int64_t kLongMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int32_t>::max();

// Steps are maximum minus minimum, so -64 to 0 gives 64. An inverted range gives 0 instead of
// wrapping, and 2^40 is capped at the largest DWORD.
INSTANTIATE_TEST_SUITE_P(
    Table, RangeSteps,
    ::testing::Values(StepsCase{"Plain", 0, 31, 31}, StepsCase{"NegativeBounds", -64, 0, 64},
                      StepsCase{"MinimumAboveMaximum", 10, 2, 0}, StepsCase{"OnePoint", 5, 5, 0},
                      StepsCase{"Full32Bit", kLongMin, kLongMax, 0xFFFFFFFF},
                      StepsCase{"WiderThanADword", 0, std::int64_t{1} << 40, 0xFFFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixerValues, AVolumeReadsItsLoudestChannelOrEachChannel) {
  std::vector<LONG> one(1);
  platform::ReadVolume({100, 300}, one);
  EXPECT_THAT(one, ElementsAre(300));
  std::vector<LONG> each(2);
  platform::ReadVolume({100, 300}, each);
  EXPECT_THAT(each, ElementsAre(100, 300));
  std::vector<LONG> wider(3);
  platform::ReadVolume({7}, wider);
  EXPECT_THAT(wider, ElementsAre(7, 7, 7)) << "a mono element on a wider line";
}

TEST(MixerValues, AVolumeWrittenAsOneChannelKeepsItsBalanceIn64Bits) {
  const std::vector<LONG> one{40000};
  // The loudest channel becomes 40000 and the other follows in proportion: 32768 * 40000 / 65535
  // is 20000.3, stored as 20000.
  EXPECT_THAT(platform::WrittenVolume({65535, 32768}, one), ElementsAre(40000, 20000));
  const std::vector<LONG> each{1, 2};
  EXPECT_THAT(platform::WrittenVolume({65535, 32768}, each), ElementsAre(1, 2));
  // Volumes of a server's scale, up to 2^31 - 1: their products overflow
  // 32 bits.
  const std::vector<LONG> loudest{0x7FFFFFFF};
  // The second channel comes to 0x7FFFFFFF / 2 = 1073741823.5 and 0x40000000 is expected, so the
  // division must round to nearest; cutting the fraction off would fail here.
  EXPECT_THAT(platform::WrittenVolume({0x40000000, 0x20000000}, loudest),
              ElementsAre(0x7FFFFFFF, 0x40000000));
  EXPECT_THAT(platform::WrittenVolume({0, 0}, one), ElementsAre(40000, 40000));
}

TEST(MixerValues, VolumesOutsideTheScaleAreRefused) {
  const std::vector<LONG> inside{0, 65535};
  const std::vector<LONG> above{65536};
  // One value out of range refuses the whole write, even beside a valid one. Both ends of the
  // scale, 0 and 65535, are still accepted.
  const std::vector<LONG> below{0, -1};
  EXPECT_EQ(platform::CheckVolume(inside), MMSYSERR_NOERROR);
  EXPECT_EQ(platform::CheckVolume(above), MIXERR_INVALVALUE);
  EXPECT_EQ(platform::CheckVolume(below), MIXERR_INVALVALUE);
}

struct ChoiceCase {
  const char* name;
  DWORD channels;
  std::vector<LONG> values;  // channel by channel, 3 items each
  // The item selected before the write; nullopt when none was.
  std::optional<DWORD> selected;
  std::optional<DWORD> chosen;
};

class SingleChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(SingleChoice, TheItemTheWriteSwitchedOnIsChosen) {
  const ChoiceCase& c = GetParam();
  // The channels are folded into one flag per item before the choice is made, since an item
  // switched on in only one channel still counts.
  const std::vector<bool> written = platform::WrittenItems(c.values, c.channels, 3);
  EXPECT_EQ(platform::ChosenItem(written, c.selected), c.chosen);
}

// An item that is on and was not selected before wins: {1, 0, 1} with item 0 selected chooses 2.
// In the two-channel row item 1 is on only in the second channel and is still chosen. With nothing
// newly on, the result is nullopt, even when the write switches the old choice off.
INSTANTIATE_TEST_SUITE_P(
    Table, SingleChoice,
    ::testing::Values(ChoiceCase{"OldChoiceStillOn", 1, {1, 0, 1}, 0, 2},
                      ChoiceCase{"OldChoiceOff", 1, {0, 1, 0}, 0, 1},
                      ChoiceCase{"NothingNew", 1, {1, 0, 0}, 0, std::nullopt},
                      ChoiceCase{"AllOff", 1, {0, 0, 0}, 0, std::nullopt},
                      ChoiceCase{"NoneSelectedBefore", 1, {0, 0, 1}, std::nullopt, 2},
                      ChoiceCase{"OnInAnotherChannel", 2, {1, 0, 0, 1, 1, 0}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixerValues, AListReadsTheSameOnEveryChannel) {
  // Filled with -1, which is neither on nor off, so an entry ReadList failed to write would show.
  std::vector<LONG> values(6, -1);
  platform::ReadList({false, true, false}, 2, values);
  EXPECT_THAT(values, ElementsAre(0, 1, 0, 0, 1, 0));
}

}  // namespace
