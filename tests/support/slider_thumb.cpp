/*
 * Rebuilds the slider's style option by hand, since QSlider::initStyleOption is protected, and
 * asks the slider's own style for the handle's rectangle.
 */
#include "tests/support/slider_thumb.h"

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace testsupport {

QRect SliderThumb(QSlider* slider) {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.subControls = QStyle::SC_All;
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  // The position can differ from the value during a drag with tracking off, and the thumb is drawn
  // at the position.
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.singleStep = slider->singleStep();
  option.pageStep = slider->pageStep();
  option.tickPosition = slider->tickPosition();
  option.tickInterval = slider->tickInterval();
  return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                         slider);
}

}  // namespace testsupport
