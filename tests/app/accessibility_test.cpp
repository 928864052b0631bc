// What assistive tools learn about the setup window: every slider and level
// meter is named after the heading of its section, and a heading labels its
// slider.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QSlider>
#include <ostream>

#include "app/Form2.h"
#include "app/level_meter.h"

namespace {

struct SpokenControl {
  const char* control;
  QAccessible::Role role;
  const char* name;
  const char* heading;  // the label that labels the control, or none
};

// A meter and the slider of its section share one name, but only the slider rows give a heading:
// ProgressBar1 and sldrMicVol are both named after the microphone section, yet Lbl_1 labels just
// the slider.
const SpokenControl kSpoken[] = {
    {"ProgressBar1", QAccessible::ProgressBar, "Microphone Sensitivity Level", nullptr},
    {"sldrMicVol", QAccessible::Slider, "Microphone Sensitivity Level", "Lbl_1"},
    {"sldrOutVol", QAccessible::Slider, "Master Volume (CD Audio and MIDI)", "Lbl_2"},
    {"ProgressBar2", QAccessible::ProgressBar, "Wave Volume (Windows sound effects and .WAV files)",
     nullptr},
    {"sldrWaveOut", QAccessible::Slider, "Wave Volume (Windows sound effects and .WAV files)",
     "Label1"},
};

// GoogleTest finds this by argument type and prints the control's name for a failing row.
void PrintTo(const SpokenControl& row, std::ostream* out) { *out << row.control; }

class AccessibilityTest : public ::testing::TestWithParam<SpokenControl> {
 protected:
  // Built anew for each row, since GoogleTest makes a fresh fixture per test.
  SetupWindow window;
};

TEST_P(AccessibilityTest, ControlIsSpokenWithItsSectionHeading) {
  const SpokenControl& row = GetParam();
  // The search goes by object name through all levels below Frame1, so renaming a control or
  // moving it out of the frame stops the test at the next check.
  QWidget* control = window.Frame1->findChild<QWidget*>(QString::fromLatin1(row.control));
  ASSERT_NE(control, nullptr);
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), row.role);
  EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromLatin1(row.name));

  // The heading that labels the control, as assistive tools see it.
  QStringList labels;
  for (const auto& [other, relation] : spoken->relations(QAccessible::Label))
    labels << other->object()->objectName();
  if (row.heading == nullptr) {
    EXPECT_TRUE(labels.isEmpty()) << labels.join(' ').toStdString();
  } else {
    // The whole list is compared, so a second label fails as surely as a missing one.
    EXPECT_EQ(labels, QStringList{QString::fromLatin1(row.heading)});
  }
}

// The control names become test name suffixes, so they must stay unique and free of spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(SlidersAndMeters, AccessibilityTest, ::testing::ValuesIn(kSpoken),
                         [](const auto& info) { return std::string(info.param.control); });

// The name alone cannot tell a meter from its slider, so the description says what is measured.
TEST(AccessibilityMeterTest, MetersTellWhichLevelTheyShow) {
  SetupWindow window;
  const std::pair<LevelMeter*, const char*> meters[] = {{window.ProgressBar1, "Microphone level"},
                                                        {window.ProgressBar2, "Wave output level"}};
  for (const auto& [meter, description] : meters)
    EXPECT_EQ(QAccessible::queryAccessibleInterface(meter)->text(QAccessible::Description),
              QString::fromLatin1(description));
}

}  // namespace
