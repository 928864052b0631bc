// Build-time tool: draws the window's icon into the icon theme's folders,
//   <folder>/hicolor/<N>x<N>/apps/<id>.png   for the theme's usual sizes,
//   <folder>/hicolor/scalable/apps/<id>.svg
// so that the installed icons and the window's own are one drawing.
//
//   velmora-render-icons <folder> <id>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "app/window_icon.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

bool WritePng(const QString& folder, const QString& id, int size) {
  // The size fills both %2 places, so 48 gives the folder 48x48.
  const QString apps = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
  if (!QDir().mkpath(apps)) return false;
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; without the fill, whatever the drawing leaves uncovered
  // would be garbage.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Maps the drawing's square of kVelmoraIconSide units onto the image. The cast comes before the
  // division, as integer division would give a scale of 0 for any size below that side.
  painter.scale(qreal(size) / kVelmoraIconSide, qreal(size) / kVelmoraIconSide);
  PaintVelmoraIcon(painter);
  painter.end();
  return image.save(apps + QLatin1Char('/') + id + QStringLiteral(".png"), "PNG");
}

bool WriteSvg(const QString& folder, const QString& id) {
  const QString apps = folder + QStringLiteral("/hicolor/scalable/apps");
  if (!QDir().mkpath(apps)) return false;
  QSvgGenerator svg;
  svg.setFileName(apps + QLatin1Char('/') + id + QStringLiteral(".svg"));
  svg.setSize(QSize(kVelmoraIconSide, kVelmoraIconSide));
  // With the view box equal to the size, the drawing needs no scaling here.
  svg.setViewBox(QRect(0, 0, kVelmoraIconSide, kVelmoraIconSide));
  svg.setTitle(id);
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  PaintVelmoraIcon(painter);
  // Ending the painter completes the document, so its result decides the function's.
  return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <id>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString id = QString::fromLocal8Bit(argv[2]);
  // Stops at the first failure and leaves the sizes already written. Exit code 1 means a write
  // failed, 2 a wrong argument count.
  for (int size : kSizes) {
    if (!WritePng(folder, id, size)) {
      std::fprintf(stderr, "cannot write the %dx%d icon under %s\n", size, size, argv[1]);
      return 1;
    }
  }
  if (!WriteSvg(folder, id)) {
    std::fprintf(stderr, "cannot write the scalable icon under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
