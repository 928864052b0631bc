/*
 * Turns a clamped value into a pixel width and paints the bar in two parts, fill and rest.
 * setValue compares the new width with paintedFill_, the width of the latest paint, and requests
 * an update; paintEvent later draws from value_ and records the width it drew. Several changes
 * before one paint therefore add up to a single correct picture. The accessible wrapper reads the
 * same value and range straight from the widget.
 */
#include "app/level_meter.h"

#include <qdrawutil.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// What assistive tools learn of a meter: a progress bar, its range and its
// value, read only.
class AccessibleLevelMeter : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleLevelMeter(LevelMeter* meter)
      : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast picks the second base's subobject, whose address differs from this; through a void
    // pointer the caller could not adjust it.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QVariant currentValue() const override { return meter()->value(); }
  void setCurrentValue(const QVariant& /*value*/) override {}
  QVariant maximumValue() const override { return meter()->maximum(); }
  QVariant minimumValue() const override { return meter()->minimum(); }
  QVariant minimumStepSize() const override { return 0; }

 private:
  LevelMeter* meter() const { return static_cast<LevelMeter*>(widget()); }
};

// Qt offers the factory a class name and the object; a null result lets it try other factories and
// base classes.
QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
  if (className == QLatin1String("LevelMeter") && object != nullptr && object->isWidgetType()) {
    return new AccessibleLevelMeter(static_cast<LevelMeter*>(object));
  }
  return nullptr;
}

}  // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
  // The static initialiser runs once, so the first meter installs the factory and later ones do
  // not add it again.
  static const bool accessible = (QAccessible::installFactory(&AccessibleFor), true);
  (void)accessible;
  // Every pixel is painted here, so nothing behind the meter needs painting
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeter::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  // Raising the maximum first keeps the bounds ordered, which std::clamp requires.
  maximum_ = std::max(minimum, maximum);
  value_ = std::clamp(value_, minimum_, maximum_);
  update();
}

void LevelMeter::setValue(int value) {
  value = std::clamp(value, minimum_, maximum_);
  if (value == value_) return;
  value_ = value;
  // Announced before the pixel test, so a change too small to move the fill still reaches
  // assistive tools.
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, value_);
    QAccessible::updateAccessibility(&event);
  }
  const int filled = filledWidth();
  if (filled == paintedFill_) return;
  const QRect area = inside();
  // With 351 pixels inside, going from 10 to 50 in a range of 0 to 100 moves the fill from 35 to
  // 175: 140 pixels are marked, starting at x = 36.
  update(area.x() + std::min(filled, paintedFill_), area.y(), std::abs(filled - paintedFill_),
         area.height());
}

QSize LevelMeter::sizeHint() const { return {100, fontMetrics().height() + 2}; }

void LevelMeter::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = inside();
  // The one-pixel frame is redrawn only if the dirty rectangle reaches outside the inner area.
  if (!area.contains(event->rect())) qDrawShadePanel(&painter, rect(), palette(), true, 1);
  const int filled = filledWidth();
  const QRect fill(area.x(), area.y(), filled, area.height());
  const QRect rest(area.x() + filled, area.y(), area.width() - filled, area.height());
  painter.fillRect(fill.intersected(event->rect()), palette().highlight());
  painter.fillRect(rest.intersected(event->rect()), palette().base());
  paintedFill_ = filled;
}

QRect LevelMeter::inside() const { return rect().adjusted(1, 1, -1, -1); }

int LevelMeter::filledWidth() const {
  const int width = inside().width();
  // 64-bit arithmetic keeps the subtraction and the product from overflowing; an empty range gives
  // no fill instead of a division by zero.
  const std::int64_t range = std::int64_t{maximum_} - minimum_;
  if (range <= 0 || width <= 0) return 0;
  return static_cast<int>((std::int64_t{value_} - minimum_) * width / range);
}
