/*
 * Draws the icon as vector shapes in 32-unit coordinates, back to front, so later shapes cover the
 * tile. The painter's state is saved and restored around the drawing, leaving a caller's pen,
 * brush and hints as they were.
 */
#include "app/window_icon.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

void PaintVelmoraIcon(QPainter& painter) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  // Rounded tile in the product's blue.
  QLinearGradient tile(0, 0, 0, 32);
  tile.setColorAt(0.0, QColor(0x2f, 0x7d, 0xd1));
  tile.setColorAt(1.0, QColor(0x17, 0x3f, 0x7a));
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

  // Microphone head: a capsule with a grille.
  painter.setBrush(QColor(0xf2, 0xf5, 0xf8));
  // The radius is half the width of 9, which makes both ends semicircles.
  painter.drawRoundedRect(QRectF(11.5, 4, 9, 15), 4.5, 4.5);
  painter.setPen(QPen(QColor(0x9a, 0xa8, 0xb8), 1.0));
  // Three grille lines, at y = 8.5, 11.5 and 14.5.
  for (qreal y = 8.5; y <= 14.5; y += 3) painter.drawLine(QPointF(13.5, y), QPointF(18.5, y));

  // Holder, stem and base.
  QPen stand(QColor(0xf2, 0xf5, 0xf8), 2.0, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(stand);
  // Without this the open holder curve would be filled as well as stroked.
  painter.setBrush(Qt::NoBrush);
  QPainterPath holder;
  holder.moveTo(8.5, 13);
  // The curve's lowest point is (13 + 3 * 24 + 3 * 24 + 13) / 8 = 21.25 at x = 16, where the
  // stem's round cap meets it.
  holder.cubicTo(8.5, 24, 23.5, 24, 23.5, 13);
  painter.drawPath(holder);
  painter.drawLine(QPointF(16, 21.5), QPointF(16, 26));
  painter.drawLine(QPointF(11, 27), QPointF(21, 27));

  // Level marks to the right: the meter of the setup window.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x7c, 0xe0, 0x8a));
  painter.drawRect(QRectF(26, 20, 2, 4));
  painter.drawRect(QRectF(26, 15, 2, 4));
  painter.setBrush(QColor(0xf7, 0xd0, 0x4b));
  painter.drawRect(QRectF(26, 10, 2, 4));
  painter.restore();
}

QIcon VelmoraWindowIcon() {
  QImage image(kVelmoraIconSide, kVelmoraIconSide, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so the corners outside the tile must be cleared.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  PaintVelmoraIcon(painter);
  // Painting ends before the image is converted, which releases it from the painter.
  painter.end();
  return QIcon(QPixmap::fromImage(image));
}
