#include "app/volume_slider.h"

#include <QMouseEvent>

VolumeSlider::VolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void VolumeSlider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  // A release reaches this slider only when the button was pressed on it:
  // the toolkit sends releases to the widget that received the press.
  emit mouseReleased();
}
