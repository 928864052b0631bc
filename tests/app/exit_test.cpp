// The ways out of the window: Exit, File > Exit, Alt+X and the close box all
// unload it, once.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <functional>

#include "app/Form2.h"

namespace {

struct ExitCase {
  const char* name;
  std::function<void(SetupWindow&)> exit;
};

class ExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitTest, UnloadsTheWindowOnce) {
  SetupWindow window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QSignalSpy unloaded(&window, &SetupWindow::unloaded);

  GetParam().exit(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.IsUnloaded(); }));
  EXPECT_FALSE(window.isVisible());
  window.close();
  EXPECT_EQ(unloaded.count(), 1);
}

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
