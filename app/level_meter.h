// A level bar for the peak meters: a sunken frame filled from the left in
// the highlight colour, as far as the value goes.
#pragma once

#include <QWidget>
#include <algorithm>

class QPaintEvent;

// The meters change up to twenty times a second while someone talks, so a
// change costs as little as it can: it marks only the strip between the old
// and the new end of the fill, and only when that end moves by a pixel; the
// strips of both meters reach the display together in the window's next
// paint, and a paint draws the frame only where it was asked to. (A
// progress bar paints the whole of itself at once on every change that
// reaches either end of its range, and formats its text each time.)
// Assistive tools see it as a progress bar with the value it shows.
class LevelMeter : public QWidget {
  Q_OBJECT

 public:
  explicit LevelMeter(QWidget* parent = nullptr);

  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int value() const { return value_; }
  // The value is kept within the range. setRange takes a maximum below the
  // minimum as the minimum; setMinimum and setMaximum move the other end
  // along when they pass it.
  void setRange(int minimum, int maximum);
  void setMinimum(int minimum) { setRange(minimum, std::max(minimum, maximum_)); }
  void setMaximum(int maximum) { setRange(std::min(minimum_, maximum), maximum); }
  void setValue(int value);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect inside() const;
  int filledWidth() const;

  int minimum_ = 0;
  int maximum_ = 100;
  int value_ = 0;
  int paintedFill_ = 0;  // pixels filled when the bar was last painted
};
