// The message box: modal, OK only, no icon, the caption given, carriage
// returns as line breaks; or standard error with VELMORA_MESSAGEBOX=stderr.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "platform/toolkit/toolkit.h"

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("VELMORA_MESSAGEBOX");
    platform::SetMessageBoxHandler({});
  }
};

struct ShownBox {
  bool found = false;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::Information;
  QMessageBox::StandardButtons buttons;
  Qt::WindowModality modality = Qt::NonModal;
  bool open_while_shown = false;
  QWidget* owner = nullptr;
};

// Looks at the box once it is on screen, then presses its OK button.
void InspectNextBox(ShownBox& seen) {
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen.found = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.modality = box->windowModality();
    seen.open_while_shown = platform::IsMessageBoxOpen();
    seen.owner = box->parentWidget();
    box->button(QMessageBox::Ok)->click();
  });
}

TEST_F(MessageBoxTest, ModalOkOnlyNoIconCarriageReturnsBreakLines) {
  ShownBox seen;
  InspectNextBox(seen);
  platform::MsgBox("waveInOpen\r\r4\r\rThe device is busy.");
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, "Velmora Microphone Wizard");
  EXPECT_EQ(seen.text, "waveInOpen\n\n4\n\nThe device is busy.");
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  EXPECT_TRUE(seen.open_while_shown);
  EXPECT_FALSE(platform::IsMessageBoxOpen());
}

TEST_F(MessageBoxTest, MarkupIsShownAsText) {
  ShownBox seen;
  InspectNextBox(seen);
  platform::MsgBox("<b>Mic</b> & Line", "Caption");
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, "Caption");
  EXPECT_EQ(seen.text, "<b>Mic</b> & Line");
}

// A box shown during the load stands alone; once the program's window is on
// screen, boxes belong to it; a window that is gone owns nothing.
TEST_F(MessageBoxTest, OwnedByTheProgramsWindowOnceItIsShown) {
  auto window = std::make_unique<QWidget>();
  platform::SetMessageBoxOwner(window.get());
  ShownBox seen;
  InspectNextBox(seen);
  platform::MsgBox("Before the window is shown");
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.owner, nullptr);

  window->show();
  seen = {};
  InspectNextBox(seen);
  platform::MsgBox("While the window is on screen");
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.owner, window.get());

  window.reset();
  seen = {};
  InspectNextBox(seen);
  platform::MsgBox("After the window is gone");
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.owner, nullptr);
}

TEST_F(MessageBoxTest, StandardErrorGetsTheTextExactlyThenALineFeed) {
  setenv("VELMORA_MESSAGEBOX", "stderr", 1);
  testing::internal::CaptureStderr();
  platform::MsgBox("No mixer device\r\rPlease click OK to quit.");
  platform::MsgBox("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No mixer device\r\rPlease click OK to quit.\n\n");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MessageBoxTest, HandlerSeesTextAndCaptionWhileTheBoxCountsAsOpen) {
  std::vector<std::pair<std::string, std::string>> boxes;
  bool open_inside = false;
  platform::SetMessageBoxHandler([&](const std::string& text, const std::string& caption) {
    boxes.emplace_back(text, caption);
    open_inside = platform::IsMessageBoxOpen();
  });
  setenv("VELMORA_MESSAGEBOX", "stderr", 1);  // a test's recorder comes first
  testing::internal::CaptureStderr();
  platform::MsgBox("WaveIn Devices: 1");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "WaveIn Devices: 1");
  EXPECT_EQ(boxes[0].second, "Velmora Microphone Wizard");
  EXPECT_TRUE(open_inside);
  EXPECT_FALSE(platform::IsMessageBoxOpen());
}

// The display's bell that follows a failed tone cannot be observed here (the
// offscreen platform has none); what is checked is that every beep without a
// handler asks the tone player first.
TEST(BeepTest, HandlerFirstElseTheTonePlayerOnEveryBeep) {
  int beeps = 0, tones = 0;
  bool tone_plays = true;
  platform::SetBeepTonePlayer([&] {
    ++tones;
    return tone_plays;
  });
  platform::SetBeepHandler([&] { ++beeps; });
  platform::Beep();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(tones, 0);

  platform::SetBeepHandler({});
  platform::Beep();
  EXPECT_EQ(tones, 1);
  tone_plays = false;  // no sound server: the tone is still tried first
  platform::Beep();
  EXPECT_EQ(tones, 2);
  EXPECT_EQ(beeps, 1);
  platform::SetBeepTonePlayer({});
}

}  // namespace
