// Help > More on Microphone settings... hands the help page to the browser.
#include <gtest/gtest.h>

#include <QAction>

#include "app/Form2.h"
#include "app/Module1.h"
#include "platform/toolkit/shell.h"

namespace {

TEST(HelpCommandTest, OpensTheMicrophoneHelpPage) {
  std::vector<std::string> opened;
  platform::SetOpenUrlHandler([&](const std::string& url) {
    opened.push_back(url);
    return false;  // a page that cannot be opened is silently ignored
  });
  SetupWindow window;
  window.mnuOnlineHelp->trigger();
  platform::SetOpenUrlHandler({});

  EXPECT_EQ(opened,
            std::vector<std::string>{"https://www.velmora.com/help/microphone/michelp.htm"});
  EXPECT_FALSE(window.IsUnloaded());
}

}  // namespace
