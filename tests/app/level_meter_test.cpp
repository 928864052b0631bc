// The level bars: filled from the left as far as the value goes, and
// painted again only when that length moves by a pixel.
#include "app/level_meter.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QTest>

namespace {

constexpr int kMaximum = 32767;
constexpr int kInside = 200;  // pixels inside the frame

class LevelMeterTest : public testing::Test {
 protected:
  void SetUp() override {
    meter.setRange(0, kMaximum);
    meter.setTextVisible(false);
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

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

TEST_F(LevelMeterTest, IsPaintedOnlyWhenTheFilledLengthMoves) {
  meter.setValue(kMaximum / 2);
  QCoreApplication::processEvents();
  PaintCounter counter;
  meter.installEventFilter(&counter);
  const int pixel = kMaximum / kInside;  // the value one pixel stands for

  meter.setValue(kMaximum / 2 + pixel / 3);  // less than a pixel
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  meter.setValue(kMaximum / 2 + 3 * pixel);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 1);
  meter.setValue(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 2);
}

// The meter paints all of itself: a change repaints it and nothing behind it.
TEST(LevelMeterInAWindow, AChangeRepaintsTheMeterAloneNotTheFrameBehindIt) {
  QFrame frame;
  frame.setFrameStyle(QFrame::Box | QFrame::Sunken);
  frame.resize(300, 100);
  auto* meter = new LevelMeter(&frame);
  meter->setRange(0, kMaximum);
  meter->setTextVisible(false);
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
