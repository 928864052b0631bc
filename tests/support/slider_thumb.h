// testsupport::SliderThumb: where a slider's thumb is drawn, in the
// slider's own coordinates, so a test can press the mouse on it or on the
// track beside it as a user would.
#pragma once

#include <QRect>

class QSlider;

namespace testsupport {

QRect SliderThumb(QSlider* slider);

}  // namespace testsupport
