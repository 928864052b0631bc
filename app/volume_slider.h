// A horizontal slider that reports every mouse-button release on it.
#pragma once

#include <QSlider>

// QSlider's own sliderReleased signal follows only a drag of the thumb. The
// volume sliders must act on every release of any button that was pressed on
// them, including a click on the track that paged the thumb, so the release
// event itself is reported, after the slider has taken its final position.
class VolumeSlider : public QSlider {
  Q_OBJECT

 public:
  explicit VolumeSlider(QWidget* parent = nullptr);

 signals:
  void mouseReleased();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
