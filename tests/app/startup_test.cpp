// The window's load: the command-line switches, discovery, and the choice
// between the loopback test and half-duplex mode; a failed discovery
// unloads the window before it is ever shown.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "app/Form2.h"
#include "app/Module1.h"
#include "platform/toolkit/program.h"
#include "platform/toolkit/shell.h"
#include "platform/virtual/builtin_card.h"
#include "tests/support/program_test.h"
#include "tests/support/virtual_card.h"

namespace {

// The program name goes in first because the argument text leaves out the first entry. It is
// inserted before the pointers are collected, since an insertion can move the strings they point
// to.
void SetArguments(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "velmora-mic-setup");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
 public:
  int shows = 0;
  // Returning false lets the event go on to the widget, so counting does not change what it does.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

struct SwitchCase {
  const char* name;
  std::vector<std::string> arguments;
  bool debug;
  bool halfDuplex;
};
// GoogleTest finds this by its name and prints the case's name in place of its raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class StartupSwitchTest : public testsupport::ProgramTest,
                          public ::testing::WithParamInterface<SwitchCase> {
 protected:
  // The command line belongs to the whole process; without this reset the switches of one case
  // would reach the tests that follow.
  ~StartupSwitchTest() override { SetArguments({}); }
};

TEST_P(StartupSwitchTest, LoadTakesTheSwitchesAndStartsTheirMode) {
  const SwitchCase& c = GetParam();
  SetArguments(c.arguments);
  // Card and window have to exist before Form_Load, which takes no arguments and works on both.
  testsupport::VirtualCard card(platform::virtualcard::BuiltInCardJson());
  SetupWindow window;

  Form_Load();

  EXPECT_EQ(Module1.IsDebug, c.debug ? True : False);
  EXPECT_EQ(Module1.IsHalfDuplex, c.halfDuplex ? True : False);
  EXPECT_EQ(Module1.hDesktopWnd, GetDesktopWindow());
  EXPECT_FALSE(window.IsUnloaded());
  EXPECT_FALSE(window.isVisible());  // main shows it once the load is over
  EXPECT_FALSE(readProgramFile("mixerinfo.txt").empty());
  EXPECT_EQ(window.sldrOutVol->value(), 49151);  // discovery ran

  // The window has not been shown, so isVisible() would be false for every child. isVisibleTo()
  // tells instead whether the child would appear along with the window.
  EXPECT_FALSE(window.cmdTest->isVisibleTo(&window));
  if (c.halfDuplex) {
    EXPECT_EQ(Module1.IsLoopbackRunning, False);
    EXPECT_EQ(window.cmdTest->text(), "Start &Test");
    EXPECT_TRUE(window.lblInstruct->isVisibleTo(&window));
    EXPECT_TRUE(window.cmdRecord->isVisibleTo(&window));
    EXPECT_TRUE(window.cmdRecord->isEnabled());
    EXPECT_TRUE(window.cmdPlayback->isVisibleTo(&window));
    EXPECT_FALSE(window.cmdPlayback->isEnabled());
  } else {
    EXPECT_EQ(Module1.IsLoopbackRunning, True);
    EXPECT_EQ(window.cmdTest->text(), "&Stop Test");
    EXPECT_FALSE(window.lblInstruct->isVisibleTo(&window));
    EXPECT_FALSE(window.cmdRecord->isVisibleTo(&window));
    EXPECT_FALSE(window.cmdPlayback->isVisibleTo(&window));
  }
  EXPECT_TRUE(window.Timer1->isActive());
  // Only the loopback start of debug mode talks at load.
  EXPECT_EQ(messages.messages().empty(), !(c.debug && !c.halfDuplex));

  // Closing has to stop the loopback test as well, which in the cases without half-duplex mode is
  // still running here.
  window.close();
  EXPECT_TRUE(window.IsUnloaded());
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
}

// A switch counts wherever its text occurs, in upper or lower case. "/HDEBUG" contains "/HD" but
// not "/DEBUG", so it selects half-duplex mode only. "/DE" and "BUG" are joined with a blank
// between them and so do not form a switch.
INSTANTIATE_TEST_SUITE_P(
    Switches, StartupSwitchTest,
    ::testing::Values(SwitchCase{"Empty", {}, false, false},
                      SwitchCase{"Debug", {"/DEBUG"}, true, false},
                      SwitchCase{"HalfDuplex", {"/HD"}, false, true},
                      SwitchCase{"LowerCaseBoth", {"/debug", "/hd"}, true, true},
                      SwitchCase{"MixedCaseJoined", {"/Hd/Debug"}, true, true},
                      SwitchCase{"InsideLongerWord", {"X/DEBUGGING"}, true, false},
                      SwitchCase{"HdWithSuffix", {"/HDX"}, false, true},
                      SwitchCase{"HdebugIsHalfDuplexOnly", {"/HDEBUG"}, false, true},
                      SwitchCase{"NotSwitches", {"-debug", "HD", "/DE", "BUG"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModeCase {
  const char* name;
  std::vector<std::string> arguments;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class FailedDiscoveryTest : public testsupport::ProgramTest,
                            public ::testing::WithParamInterface<ModeCase> {
 protected:
  ~FailedDiscoveryTest() override { SetArguments({}); }
};

TEST_P(FailedDiscoveryTest, UnloadsBeforeTheWindowIsEverShown) {
  SetArguments(GetParam().arguments);
  // Wave devices are present, so the missing mixer is what makes discovery fail.
  testsupport::VirtualCard card(nlohmann::ordered_json::parse(
      R"({"mixers": [], "waveIn": {"devices": 1}, "waveOut": {"devices": 1}})"));
  SetupWindow window;
  ShowCounter counter;
  // Watching starts before the load, so a window shown briefly and hidden again would be counted
  // too.
  window.installEventFilter(&counter);
  QSignalSpy unloaded(&window, &SetupWindow::unloaded);

  Form_Load();

  // Stops the test unless there is exactly one message, as the next line reads the first entry.
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_TRUE(messages.texts()[0].ends_with("\r\rPlease click OK to quit."));
  EXPECT_TRUE(window.IsUnloaded());
  EXPECT_EQ(unloaded.count(), 1);
  EXPECT_EQ(counter.shows, 0);
  EXPECT_FALSE(window.Timer1->isActive());
  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  // Half-duplex mode would have made this label visible and the default mode would have set the
  // loopback flag, so together the two checks show that neither mode was started.
  EXPECT_FALSE(window.lblInstruct->isVisibleTo(&window));
}

// The failure has to end the load in the same way whichever mode the switches ask for.
INSTANTIATE_TEST_SUITE_P(Modes, FailedDiscoveryTest,
                         ::testing::Values(ModeCase{"Default", {}}, ModeCase{"HalfDuplex", {"/HD"}},
                                           ModeCase{"Debug", {"/DEBUG"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
