// Opening an address through the shell, and the desktop window.
#include "platform/toolkit/shell.h"

#include <gtest/gtest.h>

namespace {

class ShellTest : public ::testing::Test {
 protected:
  std::vector<std::string> opened;
  bool browser_answers = true;
  void SetUp() override {
    platform::SetOpenUrlHandler([this](const std::string& url) {
      opened.push_back(url);
      return browser_answers;
    });
  }
  void TearDown() override { platform::SetOpenUrlHandler({}); }
};

TEST_F(ShellTest, OpenHandsTheAddressToTheBrowser) {
  const auto result =
      ShellExecuteA(GetDesktopWindow(), "open", "https://example.org/a b", "", "", SW_SHOW);
  EXPECT_GT(result, 32);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/a b"});
}

TEST_F(ShellTest, FailuresGiveSmallResults) {
  struct Case {
    const char* operation;
    const char* file;
  };
  for (const Case& c :
       {Case{"print", "https://example.org/"}, Case{"open", ""}, Case{"open", nullptr}}) {
    EXPECT_LE(ShellExecuteA(0, c.operation, c.file, "", "", SW_SHOW), 32);
  }
  EXPECT_TRUE(opened.empty());
  browser_answers = false;
  EXPECT_LE(ShellExecuteA(0, "open", "https://example.org/", "", "", SW_SHOW), 32);
  EXPECT_EQ(opened.size(), 1u);
}

// The load keeps the desktop window's handle for the help command; 0 would
// name no window at all.
TEST(DesktopWindowTest, NonZeroHandle) { EXPECT_NE(GetDesktopWindow(), 0u); }

}  // namespace
