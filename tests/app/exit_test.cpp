// The ways out of the window: Exit, Alt+X, File > Exit and the close box all
// unload it once, which stops the running loopback test; in half-duplex mode
// the unload closes both wave devices.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/startup.h"
#include "platform/memory.h"
#include "platform/virtual/builtin_card.h"
#include "tests/support/program_test.h"
#include "tests/support/virtual_card.h"
#include "wave/devices.h"

namespace {

struct ExitCase {
  const char* name;
  // Takes the window as an argument because the cases are made before any fixture exists.
  std::function<void(SetupWindow&)> exit;
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitTest : public testsupport::ProgramTest, public ::testing::WithParamInterface<ExitCase> {
 protected:
  // Members are built in order and destroyed in reverse, so the card is there before the window
  // and outlasts it.
  testsupport::VirtualCard card{platform::virtualcard::BuiltInCardJson()};
  SetupWindow window;

  // Alt+X needs the window active to reach its button, and the close box case needs the native
  // window that show() creates.
  void ShowActive() {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void Exit() {
    // Set up before the exit runs, as a spy counts only signals sent after it is attached.
    QSignalSpy unloaded(&window, &SetupWindow::unloaded);
    GetParam().exit(window);
    // An access key clicks its button a moment after the key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.IsUnloaded(); }));
    EXPECT_FALSE(window.isVisible());
    // A second close of a window already unloaded must not unload it again, so the count below
    // stays at 1.
    window.close();
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(window.Timer1->isActive());
  }
};

TEST_P(ExitTest, StopsTheRunningLoopbackTest) {
  Form_Load();
  ASSERT_EQ(Module1.IsLoopbackRunning, True);
  // The handles are copied while the devices are open, so that closing them again after the exit
  // can show they are no longer valid.
  const HWAVEIN waveIn = Module1.hWaveIn;
  const HWAVEOUT waveOut = Module1.hWaveOut;
  ShowActive();

  Exit();

  EXPECT_EQ(Module1.IsLoopbackRunning, False);
  EXPECT_EQ(waveInClose(waveIn), MMSYSERR_INVALHANDLE);  // already closed
  EXPECT_EQ(waveOutClose(waveOut), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(GlobalLock(Module1.BufferHandles[0]), nullptr);  // released
  EXPECT_EQ(GlobalLock(Module1.BufferHandles[1]), nullptr);
}

TEST_P(ExitTest, HalfDuplexUnloadClosesBothDevices) {
  // Form_Load() is not called here: the mode is set first and both devices are opened by hand,
  // leaving the unload alone to close them.
  Module1.IsHalfDuplex = True;
  ASSERT_EQ(OpenWaveInDevice(), 0u);
  ASSERT_EQ(OpenWaveOutDevice(), 0u);
  const HWAVEIN waveIn = Module1.hWaveIn;
  const HWAVEOUT waveOut = Module1.hWaveOut;
  ShowActive();

  Exit();

  EXPECT_EQ(waveInClose(waveIn), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(waveOut), MMSYSERR_INVALHANDLE);
  EXPECT_TRUE(messages.messages().empty());
}

// Four exits with two tests each give eight tests, named by the last argument, such as
// Exits/ExitTest.StopsTheRunningLoopbackTest/CloseBox.
INSTANTIATE_TEST_SUITE_P(
    Exits, ExitTest,
    ::testing::Values(ExitCase{"ExitButton", [](SetupWindow& w) { w.cmdExit->click(); }},
                      ExitCase{
                          "ExitAccessKey",
                          [](SetupWindow& w) { QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier); }},
                      ExitCase{"FileExit", [](SetupWindow& w) { w.mnuExit->trigger(); }},
                      ExitCase{"CloseBox", [](SetupWindow& w) { w.windowHandle()->close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
