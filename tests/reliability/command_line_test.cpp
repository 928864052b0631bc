// Command lines of any length and content: the load finds "/DEBUG" and "/HD"
// as plain substrings of the ASCII-upper-cased argument text and never
// trips over what else is there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/startup.h"
#include "platform/toolkit/program.h"
#include "tests/support/program_test.h"
#include "tests/support/virtual_card.h"

namespace {

struct CommandLineCase {
  const char* label;
  std::vector<std::string> arguments;
  bool debug;
  bool halfDuplex;
};
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.label; }

std::vector<std::string> Many(std::size_t count, const std::string& argument) {
  return std::vector<std::string>(count, argument);
}

std::vector<std::string> Then(std::vector<std::string> arguments, const std::string& last) {
  arguments.push_back(last);
  return arguments;
}

const CommandLineCase kCases[] = {
    {"NoArguments", {}, false, false},
    {"EmptyArguments", {"", "", ""}, false, false},
    {"OneMegabyteThenHd", {std::string(1 << 20, 'x') + "/hd"}, false, true},
    {"DebugThenOneMegabyte", {"/debug" + std::string(1 << 20, '\xFF')}, true, false},
    {"TenThousandArgumentsThenDebug", Then(Many(10000, "arg"), "/Debug"), true, false},
    {"NonAsciiAround", {"\xC3\xA9t\xC3\xA9/hd\xE2\x82\xAC", "\xE6\x97\xA5/debug"}, true, true},
    // Letters outside ASCII are not upper-cased into the switch.
    {"AccentedLookAlike",
     {"/D\xC3\x89"
      "BUG",
      "/\xC4\xA7"
      "d"},
     false,
     false},
    {"FullWidthLookAlike", {"\xEF\xBC\x8F\xEF\xBC\xA8\xEF\xBC\xA4"}, false, false},
    {"NotUtf8Around", {"\xFF\xC3/hd\x80", "\xC0/debug\xC1"}, true, true},
    {"ControlBytesAround", {"\x01\x1B/HD\x7F", "\t/debug\r\n"}, true, true},
    {"ControlByteInside",
     {"/H\x08"
      "D",
      "/DE\x1B"
      "BUG"},
     false,
     false},
    // Arguments are joined by a blank, so a switch never spans two of them.
    {"SplitAcrossArguments", {"/", "HD", "/DEB", "UG"}, false, false},
    {"SwitchesOnlyInsideLongerText", {"C:\\x/debugger/hdd"}, true, true},
};

class CommandLineTest : public testsupport::ProgramTest,
                        public ::testing::WithParamInterface<CommandLineCase> {
 protected:
  ~CommandLineTest() override { SetArguments({}); }

  static void SetArguments(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "velmora-mic-setup");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  }

  SetupWindow window;
};

// A card without a mixer keeps the load short: the switches are read, then
// discovery fails and the window unloads.
TEST_P(CommandLineTest, LoadFindsExactlyTheSwitchesTheTextHolds) {
  const CommandLineCase& c = GetParam();
  SetArguments(c.arguments);
  testsupport::VirtualCard card(nlohmann::ordered_json::parse(R"({"mixers": []})"));

  Form_Load();

  EXPECT_EQ(Module1.IsDebug != 0, c.debug);
  EXPECT_EQ(Module1.IsHalfDuplex != 0, c.halfDuplex);
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], "Could not find mixer device.\r\rPlease click OK to quit.");
}

INSTANTIATE_TEST_SUITE_P(Texts, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
