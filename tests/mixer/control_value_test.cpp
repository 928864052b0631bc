#include "mixer/control_value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "app/Module1.h"
#include "tests/mixer/mixer_fixture.h"
#include "tests/support/virtual_card.h"

namespace mixertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A stereo volume (ID 1, set per channel) and a uniform peak meter (ID 2).
Json ValueCard() {
  return Card(Json::array({Line(
      kSpeakers,
      Json::array(
          {Control(kVolume, 1, {{"maximum", 65535}, {"values", {100, 200}}}),
           Control(kPeakMeter, 2,
                   {{"flags", 1}, {"minimum", -32768}, {"maximum", 32767}, {"values", {-300}}})}),
      Json::array(), {{"channels", 2}})}));
}

MIXERCONTROL Bound(DWORD id, DWORD flags = MIXERCONTROL_CONTROLF_UNIFORM) {
  MIXERCONTROL control{};
  control.cbStruct = SIZEOF_MIXERCONTROL;
  control.dwControlID = id;
  control.fdwControl = flags;
  return control;
}

// A control the card does not have; its ID has the top bit set.
constexpr DWORD kMissingId = 0xFFFFFFF0;

class ControlValueTest : public MixerTest {};

TEST_F(ControlValueTest, WriteSetsEveryChannel) {
  testsupport::VirtualCard card(ValueCard());
  EXPECT_EQ(SetVolumeControl(window.MixerId, Bound(1, 0), 5000, 2), True);
  EXPECT_EQ(Module1.LastResult, 0);
  EXPECT_THAT(ValuesOf(card.json(), 1), ElementsAre(5000, 5000));
  EXPECT_THAT(messages.messages(), IsEmpty());
}

TEST_F(ControlValueTest, ReadGivesFirstChannelAsSigned) {
  testsupport::VirtualCard card(ValueCard());
  EXPECT_EQ(GetVolumeControl(window.MixerId, Bound(2), 1), -300);
  EXPECT_EQ(GetVolumeControl(window.MixerId, Bound(1, 0), 2), 100);
  EXPECT_EQ(Module1.LastResult, 0);
  EXPECT_THAT(messages.messages(), IsEmpty());
}

// The block a failed access appends; handle and address vary from run to run.
std::string BlockPattern(const std::string& controlId, int uniform) {
  return R"(\*{20} DEBUG - MIXER INFO \*{20}\r\n\r\n)"
         R"(cbStruct: 24\r\ndwControlID: )" +
         controlId + R"(\r\nitem: 0\r\ncbDetails: 4\r\nUniform: )" + std::to_string(uniform) +
         R"(\r\ncChannels: 1\r\nhmem: [1-9][0-9]*\r\npaDetails: -?[1-9][0-9]*\r\n)";
}

struct FailureCase {
  const char* name;
  bool read;
  bool debug;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ControlValueFailureTest : public MixerTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ControlValueFailureTest, ReportsAsItShould) {
  const FailureCase& c = GetParam();
  testsupport::VirtualCard card(ValueCard());
  Module1.IsDebug = c.debug ? True : False;
  if (c.read) {
    EXPECT_EQ(GetVolumeControl(window.MixerId, Bound(kMissingId), 1), 0);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, "GetVolumeControl Failed");
    EXPECT_EQ(messages.messages()[0].caption, "Velmora Microphone Wizard");
  } else {
    EXPECT_EQ(SetVolumeControl(window.MixerId, Bound(kMissingId), 1234, 1), False);
    EXPECT_THAT(messages.messages(), IsEmpty());
  }
  EXPECT_NE(Module1.LastResult, 0);
  const std::filesystem::path debugFile = programFolder() / "mixerdebug.txt";
  if (c.debug) {
    EXPECT_TRUE(
        std::regex_match(readProgramFile("mixerdebug.txt"), std::regex(BlockPattern("-16", 1))))
        << readProgramFile("mixerdebug.txt");
  } else {
    EXPECT_FALSE(std::filesystem::exists(debugFile));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ControlValueFailureTest,
                         ::testing::Values(FailureCase{"Write", false, false},
                                           FailureCase{"Read", true, false},
                                           FailureCase{"WriteInDebugMode", false, true},
                                           FailureCase{"ReadInDebugMode", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlValueTest, FailuresAppendAfterExistingText) {
  testsupport::VirtualCard card(ValueCard());
  {
    std::ofstream earlier(programFolder() / "mixerdebug.txt", std::ios::binary);
    earlier << "earlier run\r\n";
  }
  Module1.IsDebug = True;
  // Any flag but the uniform bit leaves "Uniform: 0".
  EXPECT_EQ(SetVolumeControl(window.MixerId, Bound(77, 0x80000002), 1, 1), False);
  EXPECT_EQ(GetVolumeControl(window.MixerId, Bound(kMissingId), 1), 0);
  const std::string text = readProgramFile("mixerdebug.txt");
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(earlier run\r\n)" + BlockPattern("77", 0) + BlockPattern("-16", 1))))
      << text;
}

TEST_F(ControlValueTest, MixerIsADeviceId) {
  testsupport::VirtualCard card(ValueCard());
  EXPECT_EQ(SetVolumeControl(1, Bound(1), 5000, 2), False) << "there is no mixer 1";
  EXPECT_THAT(ValuesOf(card.json(), 1), ElementsAre(100, 200));
}

}  // namespace
}  // namespace mixertest
