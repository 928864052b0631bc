// The level bars: filled from the left as far as the value goes, and
// painted again only when that length moves by a pixel.
#include "app/level_meter.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QPaintEvent>
#include <QTest>

namespace {

constexpr int kMaximum = 32767;
constexpr int kInside = 200;  // pixels inside the frame

class LevelMeterTest : public testing::Test {
 protected:
  void SetUp() override {
    meter.setRange(0, kMaximum);
    meter.resize(kInside + 2, 17);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
  }

  // Pixels of the middle row, inside the frame, in the highlight colour.
  int FilledLength() {
    const QImage image = meter.grab().toImage();
    const QRgb highlight = meter.palette().highlight().color().rgb();
    int filled = 0;
    for (int x = 1; x <= kInside; ++x) {
      if (image.pixel(x, image.height() / 2) == highlight) ++filled;
    }
    return filled;
  }

  LevelMeter meter;
};

TEST_F(LevelMeterTest, FillsAsFarAsTheValueGoes) {
  struct Case {
    int value, pixels;
  };
  for (const Case c : {Case{0, 0}, {kMaximum / 4, 49}, {kMaximum / 2, 99}, {kMaximum, kInside}}) {
    meter.setValue(c.value);
    EXPECT_EQ(FilledLength(), c.pixels) << "value " << c.value;
  }
}

// Counts the paint events a widget gets, and keeps what the last one painted.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted = static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
  int paints = 0;
  QRegion painted;
};

TEST_F(LevelMeterTest, IsPaintedOnlyWhenTheFilledLengthMoves) {
  const int start = kMaximum / 2 + 1;  // just past the 100th pixel
  meter.setValue(start);
  QCoreApplication::processEvents();
  PaintCounter counter;
  meter.installEventFilter(&counter);
  const int pixel = kMaximum / kInside;  // the value one pixel stands for

  meter.setValue(start + pixel / 3);  // less than a pixel
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  meter.setValue(start + 3 * pixel);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 1);
  meter.setValue(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 2);
}

// A change is painted with the window's next paint, not at once, and only
// the strip between the old and the new end of the fill: the rest of the bar
// has not changed.
TEST_F(LevelMeterTest, AChangePaintsOnlyTheStripBetweenTheOldAndTheNewEnd) {
  meter.setValue(kMaximum / 2);  // 99 pixels
  QCoreApplication::processEvents();
  PaintCounter counter;
  meter.installEventFilter(&counter);
  struct Case {
    int value;
    QRect strip;  // x from the frame's left pixel, the inside's height
  };
  for (const Case c : {Case{kMaximum / 4 * 3, QRect(1 + 99, 1, 50, 15)},
                       Case{kMaximum / 4, QRect(1 + 49, 1, 100, 15)}, Case{0, QRect(1, 1, 49, 15)},
                       Case{kMaximum, QRect(1, 1, 200, 15)}}) {
    const int before = counter.paints;
    meter.setValue(c.value);
    EXPECT_EQ(counter.paints, before) << "painted at once, value " << c.value;
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, before + 1) << "value " << c.value;
    EXPECT_EQ(counter.painted, QRegion(c.strip)) << "value " << c.value;
  }
  EXPECT_EQ(FilledLength(), kInside);
}

// A reading beyond the range shows as its end; a narrower range takes the
// value along.
TEST_F(LevelMeterTest, KeepsTheValueWithinTheRange) {
  meter.setValue(-5);
  EXPECT_EQ(meter.value(), 0);
  meter.setValue(kMaximum / 2);
  meter.setRange(0, 100);
  EXPECT_EQ(meter.value(), 100);
  EXPECT_EQ(FilledLength(), kInside);
  meter.setMaximum(-1);  // below the minimum, which follows it down
  EXPECT_EQ(meter.minimum(), -1);
  EXPECT_EQ(meter.maximum(), -1);
  EXPECT_EQ(meter.value(), -1);
  EXPECT_EQ(FilledLength(), 0);
}

// Assistive tools read the meter as a progress bar with its range and value.
TEST_F(LevelMeterTest, TellsAssistiveToolsItsValue) {
  meter.setValue(1234);
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&meter);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::ProgressBar);
  QAccessibleValueInterface* value = spoken->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 1234);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), kMaximum);
}

// The meter paints all of itself: a change repaints it and nothing behind it.
TEST(LevelMeterInAWindow, AChangeRepaintsTheMeterAloneNotTheFrameBehindIt) {
  QFrame frame;
  frame.setFrameStyle(QFrame::Box | QFrame::Sunken);
  frame.resize(300, 100);
  auto* meter = new LevelMeter(&frame);
  meter->setRange(0, kMaximum);
  meter->setGeometry(40, 40, kInside + 2, 17);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QCoreApplication::processEvents();

  PaintCounter behind, bar;
  frame.installEventFilter(&behind);
  meter->installEventFilter(&bar);
  meter->setValue(kMaximum / 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar.paints, 1);
  EXPECT_EQ(behind.paints, 0);
}

}  // namespace
