// The mixer records of the one layout every back end answers from: the
// shape of a details call, a record's names cut to their fields, the
// caller's cbStruct kept, a volume moved as one channel.
#include "platform/mixer_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/mixer_values.h"

namespace {

using ::testing::ElementsAre;

// Runs the mixer record helpers on literal inputs, with no state shared between tests. A ShapeCase
// row sets the control's side (lineChannels, items) against the call's side (channels, callItems,
// entries), and CheckDetails must answer with the row's result. FillLine and Scaled are then
// checked directly.
struct ShapeCase {
  const char* name;
  DWORD lineChannels, items, channels, callItems;
  std::size_t entries;
  MMRESULT result;
};

class DetailsShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DetailsShapeTest, ACallFitsTheControlOrIsRefused) {
  const ShapeCase& c = GetParam();
  EXPECT_EQ(platform::CheckDetails(c.lineChannels, c.items, c.channels, c.callItems, c.entries),
            c.result);
}

// A call needs channels times max(callItems, 1) entries: 2 channels of 3 items take 6, so
// ShortBuffer with 3 is refused. The other refused rows bring enough entries, so only their
// channel or item count can be the reason.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DetailsShapeTest,
    ::testing::Values(ShapeCase{"Uniform", 2, 0, 1, 0, 1, MMSYSERR_NOERROR},
                      ShapeCase{"EveryChannel", 2, 0, 2, 0, 2, MMSYSERR_NOERROR},
                      ShapeCase{"ListOnEveryChannel", 2, 3, 2, 3, 6, MMSYSERR_NOERROR},
                      ShapeCase{"SomeChannels", 4, 0, 2, 0, 2, MMSYSERR_INVALPARAM},
                      ShapeCase{"OtherItemCount", 1, 3, 1, 2, 2, MMSYSERR_INVALPARAM},
                      ShapeCase{"ItemsOnAVolume", 1, 0, 1, 2, 2, MMSYSERR_INVALPARAM},
                      ShapeCase{"ShortBuffer", 2, 3, 2, 3, 3, MMSYSERR_INVALPARAM}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(MixerRecords, ALineKeepsItsSizeAndCutsItsNames) {
  MIXERLINE line{};
  line.cbStruct = SIZEOF_MIXERLINE;
  // Set to a nonzero value so that the check for 0 below proves FillLine overwrote it.
  line.dwUser = 7;
  platform::LineRecord record;
  record.id = 0xFFFF0001;
  record.name = std::string(MIXER_LONG_NAME_CHARS + 10, 'x');
  record.shortName = "Mic";
  platform::FillLine(record, line);
  EXPECT_EQ(line.cbStruct, SIZEOF_MIXERLINE);
  EXPECT_EQ(line.dwUser, 0u) << "every other field from the record";
  EXPECT_EQ(line.dwLineID, 0xFFFF0001u);
  // Reading szName as a C string also checks its terminator: the last place in the field goes to
  // the null, which leaves one character less than the field.
  EXPECT_EQ(std::string(line.szName).size(), std::size_t{MIXER_LONG_NAME_CHARS - 1});
  EXPECT_STREQ(line.szShortName, "Mic");
}

TEST(MixerRecords, AVolumeMovedAsOneChannelKeepsItsBalance) {
  EXPECT_THAT(platform::Scaled({100, 50}, 200), ElementsAre(200, 100));
  // With both channels at 0 there is no ratio to keep, so each takes the new value.
  EXPECT_THAT(platform::Scaled({0, 0}, 300), ElementsAre(300, 300));
  EXPECT_THAT(platform::Scaled({65535, 1}, 65535), ElementsAre(65535, 1));
}

}  // namespace
