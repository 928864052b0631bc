#include "app/level_meter.h"

#include <qdrawutil.h>

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cstdint>

namespace {

// The window's style for everything but the bar itself.
class FlatBarStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element != CE_ProgressBar || bar == nullptr) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    qDrawShadePanel(painter, bar->rect, bar->palette, true, 1);
    const QRect inside = bar->rect.adjusted(1, 1, -1, -1);
    const std::int64_t range = std::int64_t{bar->maximum} - bar->minimum;
    const std::int64_t reached = std::clamp<std::int64_t>(
        std::int64_t{bar->progress} - bar->minimum, 0, std::max<std::int64_t>(range, 0));
    const int filled = range > 0 ? static_cast<int>(reached * inside.width() / range) : 0;
    painter->fillRect(inside.x(), inside.y(), filled, inside.height(), bar->palette.highlight());
    painter->fillRect(inside.x() + filled, inside.y(), inside.width() - filled, inside.height(),
                      bar->palette.base());
  }

  // The bar paints every one of its pixels, so nothing behind it needs
  // painting first. The base style's polishing clears the attribute that
  // says so, and every change would repaint the window behind the bar.
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
  }
  using QProxyStyle::polish;

  // The bar asks to be painted again once its value has moved by more than
  // this many pixels' worth.
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_ProgressBarChunkWidth) return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

LevelMeter::LevelMeter(QWidget* parent) : QProgressBar(parent) {
  auto* style = new FlatBarStyle;
  style->setParent(this);
  setStyle(style);
}
