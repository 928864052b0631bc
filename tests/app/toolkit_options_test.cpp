// Qt's own command-line options have no effect on the program: the toolkit
// application is made from a command line full of them, as main makes it,
// and the window comes out as it does without them. (Given to Qt,
// "-platform nosuch" alone would end this test program before any test.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Form2.h"
#include "platform/toolkit/application.h"

namespace {

TEST(ToolkitOptions, LayoutIsNotMirrored) {
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  SetupWindow window;
  EXPECT_EQ(window.sldrMicVol->layoutDirection(), Qt::LeftToRight);
  EXPECT_FALSE(window.sldrMicVol->isRightToLeft());
}

TEST(ToolkitOptions, CaptionIsTheProgramsOwn) {
  SetupWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_NE(window.windowHandle(), nullptr);
  EXPECT_EQ(window.windowHandle()->title(), "Velmora Microphone Setup Utility");
  EXPECT_EQ(window.windowTitle(), "Velmora Microphone Setup Utility");
}

TEST(ToolkitOptions, NoStyleOrStyleSheetFromTheCommandLine) {
  EXPECT_TRUE(qApp->styleSheet().isEmpty()) << qApp->styleSheet().toStdString();
  EXPECT_NE(QApplication::style()->name().toLower(), "windows");
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  std::vector<std::string> commandLine = {
      argv[0],   "-qwindowtitle", "Not the caption",          "-reverse",  "-style",
      "windows", "-stylesheet",   "/nonexistent/velmora.qss", "-platform", "nosuch",
      "/HD"};
  std::vector<char*> pointers;
  for (std::string& argument : commandLine) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  platform::ToolkitApplication toolkit(static_cast<int>(commandLine.size()), pointers.data());
  return RUN_ALL_TESTS();
}
