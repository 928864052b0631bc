// A level bar for the peak meters: a sunken frame filled from the left in
// the highlight colour, as far as the value goes.
#pragma once

#include <QProgressBar>

// The meters change up to twenty times a second while someone talks, and a
// progress bar paints each change at once. The style's own bar is rounded,
// shaded and anti-aliased (and wakes the toolkit's painting threads), and
// it is drawn only in steps of its chunk width. This one is two filled
// rectangles in a plain frame, painted whenever its filled length moves by
// a pixel and at no other time, so a moving meter costs next to nothing.
class LevelMeter : public QProgressBar {
  Q_OBJECT

 public:
  explicit LevelMeter(QWidget* parent = nullptr);
};
