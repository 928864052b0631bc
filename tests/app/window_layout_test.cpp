// The setup window as laid out: every control, the menus, access keys, the
// Tab order and the initial settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/Form2.h"
#include "app/level_meter.h"
#include "app/startup.h"

namespace {

// Expected state of one control in the default mode. The name finds the widget, the kind picks the
// class it must have, and the text is compared for labels and buttons, so the empty text of
// sliders and bars is not checked.
struct ControlRow {
  const char* name;
  const char* kind;  // label, button, slider, bar
  const char* text;
  int left, top, width, height;  // pixels
  bool shown;
};

// The design in twips divided by 15.
const ControlRow kLayout[] = {
    {"Lbl_1", "label", "Microphone Sensitivity Level", 40, 16, 369, 17, true},
    {"ProgressBar1", "bar", "", 48, 48, 353, 17, true},
    {"sldrMicVol", "slider", "", 40, 72, 369, 25, true},
    {"Label8", "label", "Less", 8, 80, 41, 25, true},
    {"Label5", "label", "More", 416, 80, 33, 25, true},
    {"Lbl_2", "label", "Master Volume (CD Audio and MIDI)", 40, 112, 369, 17, true},
    {"sldrOutVol", "slider", "", 40, 144, 369, 25, true},
    {"Label9", "label", "Low", 8, 152, 41, 25, true},
    {"Label6", "label", "High", 416, 152, 33, 25, true},
    {"Label1", "label", "Wave Volume (Windows sound effects and .WAV files)", 40, 184, 369, 17,
     true},
    {"ProgressBar2", "bar", "", 48, 216, 353, 17, true},
    {"sldrWaveOut", "slider", "", 40, 240, 369, 25, true},
    {"Label10", "label", "Low", 8, 248, 41, 25, true},
    {"Label7", "label", "High", 416, 248, 33, 25, true},
    {"cmdTest", "button", "Start &Test", 168, 264, 113, 25, false},
    {"lblInstruct", "label",
     "Click \"Record\" and speak into the microphone.  Click \"Playback\" to hear recorded "
     "sound.  Adjust settings for quality.",
     48, 272, 353, 33, false},
    {"cmdRecord", "button", "&Record", 48, 312, 73, 25, false},
    {"cmdPlayback", "button", "&Playback", 128, 312, 73, 25, false},
    {"cmdExit", "button", "E&xit", 376, 312, 73, 25, true},
};

// GoogleTest builds a new fixture, and so a new window, for each test: what one test shows,
// enables or focuses does not carry over.
class WindowLayoutTest : public ::testing::Test {
 protected:
  SetupWindow window;

  // Looks a control up by object name, at any depth below Frame1. The result is null when no
  // widget has that name, so check it before use.
  QWidget* Control(const char* name) {
    return window.Frame1->findChild<QWidget*>(QString::fromLatin1(name));
  }
  // Shown on screen and able to take clicks and keys.
  void ShowActive() {
    window.show();
    window.activateWindow();
    // Activation arrives through the event loop, so the wait is needed before focus or access keys
    // are tested. An ASSERT in a helper returns from the helper alone: after a timeout the failure
    // is recorded, but the calling test runs on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
};

TEST_F(WindowLayoutTest, WindowIsForm2WithCaptionIconAndFixedClientArea) {
  EXPECT_EQ(Form2, &window);
  EXPECT_EQ(window.windowTitle(), "Velmora Microphone Setup Utility");
  EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(32, 32)));
  EXPECT_EQ(window.centralWidget()->size(), QSize(458, 348));
  EXPECT_EQ(window.Frame1->parentWidget(), window.centralWidget());
  EXPECT_EQ(window.Frame1->geometry(), QRect(0, 0, 457, 345));
  // Equal minimum and maximum sizes are what stop the user resizing the window.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST_F(WindowLayoutTest, EveryControlAsDesigned) {
  // A child of a hidden window reports isVisible() as false, so without this call each row marked
  // as shown would fail.
  window.show();
  for (const ControlRow& row : kLayout) {
    SCOPED_TRACE(row.name);
    QWidget* control = Control(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), window.Frame1);
    EXPECT_EQ(control->geometry(), QRect(row.left, row.top, row.width, row.height));
    EXPECT_EQ(control->isVisible(), row.shown);
    EXPECT_TRUE(control->isEnabled());
    const std::string kind = row.kind;
    if (kind == "label") {
      auto* label = qobject_cast<QLabel*>(control);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), row.text);
      EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
    } else if (kind == "button") {
      auto* button = qobject_cast<QPushButton*>(control);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), row.text);
    } else if (kind == "slider") {
      ASSERT_NE(qobject_cast<QSlider*>(control), nullptr);
    } else {
      ASSERT_NE(qobject_cast<LevelMeter*>(control), nullptr);
    }
  }
  EXPECT_TRUE(window.lblInstruct->wordWrap());
  // The window holds no other controls.
  EXPECT_EQ(window.Frame1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
            static_cast<qsizetype>(std::size(kLayout)));
}

// Properties a sound layout has whatever its numbers: the checks below do not
// use the table above.
TEST_F(WindowLayoutTest, EveryControlLiesInsideTheFrame) {
  // rect() starts at 0, 0 in the frame's own coordinates, the same ones the children's geometry
  // uses. For example, cmdExit ends at x 448 and y 336, inside a frame whose last pixel is 456,
  // 344.
  const QRect inside = window.Frame1->rect();
  for (QWidget* control : window.Frame1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_TRUE(inside.contains(control->geometry()))
        << control->objectName().toStdString() << " reaches outside the frame";
  }
  EXPECT_TRUE(window.centralWidget()->rect().contains(window.Frame1->geometry()));
}

// What a control shows: a label its text (its box may reach under a
// neighbour where it shows nothing), any other control its whole area.
QRect ShownArea(QWidget* control) {
  // The box of Label8 covers x 8 to 48 while sldrMicVol starts at x 40 on some of the same rows,
  // so the plain boxes overlap. With the text measured instead, "Less" has to end before x 40.
  auto* label = qobject_cast<QLabel*>(control);
  if (label == nullptr) return control->geometry();
  const QRect box = label->contentsRect();
  const int flags =
      (label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::AlignLeft | Qt::AlignTop;
  // The text is measured in the label's own coordinates, so it is moved by the label's position to
  // compare with its siblings. The intersection drops text that runs past the label, since a
  // widget does not paint outside itself.
  return QFontMetrics(label->font())
      .boundingRect(box, flags, label->text())
      .translated(label->pos())
      .intersected(label->geometry());
}

// Of the controls a user can ever see (in either mode), no two cover each
// other where they show something.
TEST_F(WindowLayoutTest, VisibleControlsDoNotOverlap) {
  // cmdTest is left out because its box, y 264 to 288, crosses both sldrWaveOut and lblInstruct.
  // The half-duplex controls are included although hidden, as findChildren returns hidden widgets
  // too.
  std::vector<QWidget*> seen;
  for (QWidget* control : window.Frame1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (control != window.cmdTest) seen.push_back(control);  // never shown
  for (std::size_t i = 0; i < seen.size(); ++i) {
    for (std::size_t j = i + 1; j < seen.size(); ++j) {
      EXPECT_FALSE(ShownArea(seen[i]).intersects(ShownArea(seen[j])))
          << seen[i]->objectName().toStdString() << " overlaps "
          << seen[j]->objectName().toStdString();
    }
  }
}

// At the window's own font, each label's text fits its box (the instruction
// text within its width, wrapped), and each button's caption fits its button.
TEST_F(WindowLayoutTest, EveryTextFitsAtItsFont) {
  for (QLabel* label : window.Frame1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    SCOPED_TRACE(label->objectName().toStdString());
    const QFontMetrics metrics(label->font());
    const QRect box = label->contentsRect();
    const int flags = label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
    // Wrapped text is broken at the box's width and grows in height, so lblInstruct mainly has to
    // keep within its 33 pixels of height; a single-line label mainly has to keep within its
    // width.
    const QRect needed = metrics.boundingRect(box, flags, label->text());
    EXPECT_LE(needed.width(), box.width());
    EXPECT_LE(needed.height(), box.height());
  }
  for (QPushButton* button : window.Frame1->findChildren<QPushButton*>()) {
    SCOPED_TRACE(button->objectName().toStdString());
    const QFontMetrics metrics(button->font());
    QString caption = button->text();
    // The ampersand marks the access key and is not drawn, so "E&xit" is measured as "Exit".
    caption.remove(QLatin1Char('&'));
    EXPECT_LT(metrics.horizontalAdvance(caption), button->width());
    EXPECT_LT(metrics.height(), button->height());
  }
}

// The window is centred before it is shown, when the frame the window
// system adds is not known yet: the frame then grows to the right and down
// by its own width, which is all the centre may be off by.
TEST_F(WindowLayoutTest, FirstShownCentredOnTheScreen) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  // The extra 1 allows for integer rounding of the centres. If the frame added 2 pixels to the
  // width and 30 to the height, the slack would be 31 on both axes; with no frame it is 1.
  const int slack = 1 + std::max(frame.width() - client.width(), frame.height() - client.height());
  const QPoint centre = frame.center();
  const QPoint screen = window.screen()->availableGeometry().center();
  EXPECT_LE(std::abs(centre.x() - screen.x()), slack) << centre.x() << " vs " << screen.x();
  EXPECT_LE(std::abs(centre.y() - screen.y()), slack) << centre.y() << " vs " << screen.y();
}

TEST_F(WindowLayoutTest, MembersNameTheirControls) {
  const std::pair<QWidget*, const char*> members[] = {{window.Lbl_1, "Lbl_1"},
                                                      {window.ProgressBar1, "ProgressBar1"},
                                                      {window.sldrMicVol, "sldrMicVol"},
                                                      {window.Label8, "Label8"},
                                                      {window.Label5, "Label5"},
                                                      {window.Lbl_2, "Lbl_2"},
                                                      {window.sldrOutVol, "sldrOutVol"},
                                                      {window.Label9, "Label9"},
                                                      {window.Label6, "Label6"},
                                                      {window.Label1, "Label1"},
                                                      {window.ProgressBar2, "ProgressBar2"},
                                                      {window.sldrWaveOut, "sldrWaveOut"},
                                                      {window.Label10, "Label10"},
                                                      {window.Label7, "Label7"},
                                                      {window.cmdTest, "cmdTest"},
                                                      {window.lblInstruct, "lblInstruct"},
                                                      {window.cmdRecord, "cmdRecord"},
                                                      {window.cmdPlayback, "cmdPlayback"},
                                                      {window.cmdExit, "cmdExit"}};
  // Comparing pointers catches two members that were swapped, such as Label5 and Label6. A name
  // that is not found gives null, which fails against a member that points to a widget.
  for (const auto& [member, name] : members) EXPECT_EQ(member, Control(name)) << name;
}

// No events are processed in this test, so the running timer cannot have ticked and the values are
// those the constructor left.
TEST_F(WindowLayoutTest, SlidersMetersAndTimerStartAsDesigned) {
  for (QSlider* slider : {window.sldrMicVol, window.sldrOutVol, window.sldrWaveOut}) {
    SCOPED_TRACE(slider->objectName().toStdString());
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 10);
    EXPECT_EQ(slider->singleStep(), 1);
    EXPECT_EQ(slider->pageStep(), 5);
    EXPECT_EQ(slider->value(), 0);
  }
  for (LevelMeter* bar : {window.ProgressBar1, window.ProgressBar2}) {
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
  }
  // The timer already runs before the window is shown, and is due every 50 milliseconds, or 20
  // times a second.
  EXPECT_TRUE(window.Timer1->isActive());
  EXPECT_EQ(window.Timer1->interval(), 50);
}

TEST_F(WindowLayoutTest, MenusWithAccessKeys) {
  const QList<QAction*> menus = window.menuBar()->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->menu(), window.mnuFile);
  EXPECT_EQ(menus[1]->menu(), window.mnuHelp);
  EXPECT_EQ(window.mnuFile->title(), "&File");
  EXPECT_EQ(window.mnuHelp->title(), "&Help");
  // Comparing whole lists also rules out extra items and separators, since a separator is an
  // action too.
  ASSERT_EQ(window.mnuFile->actions(), QList<QAction*>{window.mnuExit});
  ASSERT_EQ(window.mnuHelp->actions(), QList<QAction*>{window.mnuOnlineHelp});
  EXPECT_EQ(window.mnuExit->text(), "E&xit");
  EXPECT_EQ(window.mnuOnlineHelp->text(), "More on &Microphone settings...");
  for (QAction* item : {window.mnuExit, window.mnuOnlineHelp}) {
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isCheckable());
    EXPECT_TRUE(item->shortcut().isEmpty());
  }
}

TEST_F(WindowLayoutTest, TabVisitsShownControlsInDesignOrder) {
  ShowHalfDuplexControls();
  // ShowHalfDuplexControls leaves Playback disabled, and Tab passes over disabled widgets, so it
  // is enabled here to bring all six stops into the chain.
  window.cmdPlayback->setEnabled(true);
  ShowActive();
  // The master volume comes first although it lies below the microphone slider: the Tab order is
  // not the order on screen.
  const std::vector<QWidget*> order = {window.sldrOutVol, window.sldrMicVol,  window.sldrWaveOut,
                                       window.cmdRecord,  window.cmdPlayback, window.cmdExit};
  EXPECT_EQ(QApplication::focusWidget(), order[0]);
  // The loop runs one step past the last index: with six controls, step 6 gives 6 % 6 = 0, so Tab
  // from Exit must return to the first slider.
  for (std::size_t i = 1; i <= order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << "step " << i;
  }
}

TEST_F(WindowLayoutTest, TabSkipsHiddenAndDisabledControls) {
  ShowActive();
  const std::vector<QWidget*> order = {window.sldrOutVol, window.sldrMicVol, window.sldrWaveOut,
                                       window.cmdExit};
  for (std::size_t i = 1; i <= order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << "step " << i;
  }
  // Half-duplex: Playback is shown but disabled, so it is passed over.
  ShowHalfDuplexControls();
  // Going back from Exit meets Playback first, so landing on Record shows that the disabled button
  // is skipped and that Record, shown after the window was, has joined the order.
  window.cmdExit->setFocus();
  QTest::keyClick(window.cmdExit, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), window.cmdRecord);
}

// An access key presses its button at once (the click itself follows a
// moment later, as with a mouse); a key that reaches no button presses none.
bool AccessKeyPresses(SetupWindow& window, Qt::Key key, QPushButton* button) {
  // The key goes to the window and not to the button, so that Qt has to find the button by its
  // access key. That needs an active window, hence ShowActive before the calls.
  QTest::keyClick(&window, key, Qt::AltModifier);
  const bool pressed = button->isDown();
  // Clears the pressed state, so a later check of the same button reports its own key and not this
  // one.
  button->setDown(false);
  return pressed;
}

TEST_F(WindowLayoutTest, DefaultModeAccessKeysReachOnlyExit) {
  ShowActive();
  EXPECT_FALSE(AccessKeyPresses(window, Qt::Key_T, window.cmdTest));
  EXPECT_FALSE(AccessKeyPresses(window, Qt::Key_R, window.cmdRecord));
  EXPECT_FALSE(AccessKeyPresses(window, Qt::Key_P, window.cmdPlayback));
  EXPECT_TRUE(AccessKeyPresses(window, Qt::Key_X, window.cmdExit));
}

TEST_F(WindowLayoutTest, HalfDuplexAccessKeysReachShownEnabledButtons) {
  ShowHalfDuplexControls();
  ShowActive();
  EXPECT_TRUE(AccessKeyPresses(window, Qt::Key_R, window.cmdRecord));
  EXPECT_FALSE(AccessKeyPresses(window, Qt::Key_P, window.cmdPlayback));  // disabled
  window.cmdPlayback->setEnabled(true);
  EXPECT_TRUE(AccessKeyPresses(window, Qt::Key_P, window.cmdPlayback));
  EXPECT_FALSE(AccessKeyPresses(window, Qt::Key_T, window.cmdTest));
}

TEST_F(WindowLayoutTest, ShowHalfDuplexControlsShowsTheBandOnly) {
  // Called before the window is shown, so the controls become visible together with it;
  // isVisible() is therefore tested after show().
  ShowHalfDuplexControls();
  window.show();
  EXPECT_TRUE(window.lblInstruct->isVisible());
  EXPECT_TRUE(window.cmdRecord->isVisible());
  EXPECT_TRUE(window.cmdRecord->isEnabled());
  EXPECT_TRUE(window.cmdPlayback->isVisible());
  EXPECT_FALSE(window.cmdPlayback->isEnabled());
  EXPECT_FALSE(window.cmdTest->isVisible());
}

}  // namespace
