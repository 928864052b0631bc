/*
 * Writes and reads mixer controls through SetVolumeControl and GetVolumeControl on a virtual card,
 * then checks what each call leaves behind. The card has to be set up before the first call, and a
 * test that wants debug output turns on Module1.IsDebug before the call that fails. Results are
 * judged from the return value, Module1.LastResult, the recorded message boxes, the values in the
 * card's JSON and the text of mixerdebug.txt. Handles and addresses in that text differ between
 * runs, so it goes through Normalized before it is compared with what Block builds.
 */
#include "mixer/control_value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/Module1.h"
#include "tests/mixer/mixer_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_card.h"

namespace mixertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A stereo volume (ID 1, set per channel) and a uniform peak meter (ID 2).
Json ValueCard() {
  // The two volume channels start at different values, so a test can tell which one was read and
  // whether both were written.
  return Card(Json::array({Line(
      kSpeakers,
      Json::array(
          {Control(kVolume, 1, {{"maximum", 65535}, {"values", {100, 200}}}),
           Control(kPeakMeter, 2,
                   {{"flags", 1}, {"minimum", -32768}, {"maximum", 32767}, {"values", {-300}}})}),
      Json::array(), {{"channels", 2}})}));
}

// Fields not set here stay zero. Control 1 holds a value per channel, so tests that need that pass
// 0 for the flags instead of the uniform default.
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
  // The stored value must come back with its sign: read as unsigned 32 bits, -300 would be
  // 4294966996.
  EXPECT_EQ(GetVolumeControl(window.MixerId, Bound(2), 1), -300);
  EXPECT_EQ(GetVolumeControl(window.MixerId, Bound(1, 0), 2), 100);
  EXPECT_EQ(Module1.LastResult, 0);
  EXPECT_THAT(messages.messages(), IsEmpty());
}

// The block a failed access appends, with the handle and the address (which
// vary from run to run) shown as N.
std::string Block(const std::string& controlId, int uniform) {
  // The ID is passed as text so that callers can spell it signed. cChannels is fixed at 1 because
  // the failing calls compared with this block pass 1 as their last argument.
  return "******************** DEBUG - MIXER INFO ********************\r\n\r\n"
         "cbStruct: 24\r\ndwControlID: " +
         controlId + "\r\nitem: 0\r\ncbDetails: 4\r\nUniform: " + std::to_string(uniform) +
         "\r\ncChannels: 1\r\nhmem: N\r\npaDetails: N\r\n";
}

// The debug file with every nonzero decimal number after "hmem: " and
// "paDetails: " replaced by N.
std::string Normalized(std::string text) {
  // The leading line break ties a match to the start of a line.
  for (const std::string label : {"\r\nhmem: ", "\r\npaDetails: "}) {
    for (auto pos = text.find(label); pos != std::string::npos; pos = text.find(label, pos)) {
      // Moving past the label also makes the next search start beyond this match, so the loop ends
      // and later blocks are reached.
      pos += label.size();
      auto digits = pos + (pos < text.size() && text[pos] == '-' ? 1 : 0);
      auto end = digits;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      // A zero is kept, so a null handle or address would not match the N in Block. "hmem: -1234"
      // becomes "hmem: N", sign included, while "hmem: 0" stays.
      if (end > digits && text[digits] != '0') {
        text.erase(pos, end - pos);
        text.insert(pos, 1, 'N');
      }
    }
  }
  return text;
}

struct FailureCase {
  const char* name;
  bool read;
  bool debug;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface is used rather than TestWithParam, which would bring in a second
// ::testing::Test base beside the one from MixerTest.
class ControlValueFailureTest : public MixerTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ControlValueFailureTest, ReportsAsItShould) {
  const FailureCase& c = GetParam();
  testsupport::VirtualCard card(ValueCard());
  Module1.IsDebug = c.debug ? True : False;
  if (c.read) {
    EXPECT_EQ(GetVolumeControl(window.MixerId, Bound(kMissingId), 1), 0);
    // Stops the test here if the count is wrong, since the next lines index the first message.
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
    // kMissingId is 2^32 - 16, and the file shows IDs as signed numbers, hence "-16".
    EXPECT_EQ(Normalized(readProgramFile("mixerdebug.txt")), Block("-16", 1));
  } else {
    EXPECT_FALSE(std::filesystem::exists(debugFile));
  }
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Modes, ControlValueFailureTest,
                         ::testing::Values(FailureCase{"Write", false, false},
                                           FailureCase{"Read", true, false},
                                           FailureCase{"WriteInDebugMode", false, true},
                                           FailureCase{"ReadInDebugMode", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlValueTest, FailuresAppendAfterExistingText) {
  testsupport::VirtualCard card(ValueCard());
  {
    // The inner scope closes the stream, so the text is on disk before the program opens the file.
    std::ofstream earlier(programFolder() / "mixerdebug.txt", std::ios::binary);
    earlier << "earlier run\r\n";
  }
  Module1.IsDebug = True;
  // Any flag but the uniform bit leaves "Uniform: 0".
  EXPECT_EQ(SetVolumeControl(window.MixerId, Bound(77, 0x80000002), 1, 1), False);
  EXPECT_EQ(GetVolumeControl(window.MixerId, Bound(kMissingId), 1), 0);
  EXPECT_EQ(Normalized(readProgramFile("mixerdebug.txt")),
            "earlier run\r\n" + Block("77", 0) + Block("-16", 1));
}

// A link planted in place of the debug file is replaced by a file of the
// program's own, which grows by a block at each failure; what the link
// pointed to stays as it was.
TEST_F(ControlValueTest, FailuresNeverAppendThroughALink) {
  testsupport::VirtualCard card(ValueCard());
  testsupport::TempDir elsewhere;
  const std::filesystem::path target = elsewhere.path() / "precious";
  std::ofstream(target, std::ios::binary) << "precious\n";
  std::filesystem::create_symlink(target, programFolder() / "mixerdebug.txt");
  Module1.IsDebug = True;
  EXPECT_EQ(SetVolumeControl(window.MixerId, Bound(77, 0x80000002), 1, 1), False);
  EXPECT_EQ(Normalized(readProgramFile("mixerdebug.txt")), Block("77", 0));
  EXPECT_EQ(GetVolumeControl(window.MixerId, Bound(kMissingId), 1), 0);
  // The second failure must add to the file the first one made; replacing it again would lose the
  // block for 77.
  EXPECT_EQ(Normalized(readProgramFile("mixerdebug.txt")), Block("77", 0) + Block("-16", 1));
  EXPECT_FALSE(std::filesystem::is_symlink(programFolder() / "mixerdebug.txt"));
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious\n");
}

TEST_F(ControlValueTest, MixerIsADeviceId) {
  testsupport::VirtualCard card(ValueCard());
  EXPECT_EQ(SetVolumeControl(1, Bound(1), 5000, 2), False) << "there is no mixer 1";
  // The card's only mixer has device ID 0, and unchanged values show that the refused write did
  // not land there instead.
  EXPECT_THAT(ValuesOf(card.json(), 1), ElementsAre(100, 200));
}

}  // namespace
}  // namespace mixertest
