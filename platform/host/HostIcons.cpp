/*
 * Produces straight 0xAARRGGBB pixel arrays for the standard icons. The two padlocks are painted
 * with QPainter in the palette's window-text colour on a grid of sixteenths of the size. Every
 * other icon comes from the icon theme by name, or else from the style's standard pixmap. Each
 * result is scaled to exactly size × size, then copied row by row.
 */
#include "platform/host/HostIcons.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "platform/host/HostApp.h"

namespace host {

namespace {

// A padlock: a body with a shackle, closed or swung open.
QImage PaintLock(bool locked, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = QApplication::palette().color(QPalette::WindowText);
  // One unit is a sixteenth of the size, so at 16 pixels the pen is 1.6 pixels wide.
  const double s = size / 16.0;
  QPen pen(ink, 1.6 * s);
  p.setPen(pen);
  QPainterPath shackle;
  // The open shackle is drawn 4 units further right and without its right leg, so it stands free
  // of the body spanning 2.5 to 11.5.
  const double left = locked ? 4.5 * s : 8.5 * s;
  shackle.moveTo(left, 8 * s);
  shackle.lineTo(left, 5 * s);
  // Starting at 180 degrees and sweeping −180 draws the arch over the top, from the left leg to
  // the point 7 units right of it.
  shackle.arcTo(QRectF(left, 1.5 * s, 7 * s, 7 * s), 180, -180);
  if (locked) shackle.lineTo(left + 7 * s, 8 * s);
  p.drawPath(shackle);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(2.5 * s, 7.5 * s, 9 * s, 7.5 * s), 1.2 * s, 1.2 * s);
  return image;
}

// The theme icon is tried first and the style's pixmap only when the theme has none; the pixmap
// may differ from the size asked for, which the caller corrects.
QImage StyleIcon(QStyle::StandardPixmap pixmap, const char* themeName, int size) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeName));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(pixmap);
  return icon.pixmap(size, size).toImage();
}

}  // namespace

std::vector<std::uint32_t> RenderStandardIcon(StandardIcon icon, int size) {
  EnsureApplication();
  // A size of zero or less gives an empty vector.
  if (size <= 0) return {};
  QImage image;
  switch (icon) {
    case StandardIcon::Locked: image = PaintLock(true, size); break;
    case StandardIcon::Unlocked: image = PaintLock(false, size); break;
    case StandardIcon::Folder: image = StyleIcon(QStyle::SP_DirIcon, "folder", size); break;
    case StandardIcon::Document: image = StyleIcon(QStyle::SP_FileIcon, "text-x-generic", size); break;
    case StandardIcon::Application:
      image = StyleIcon(QStyle::SP_DesktopIcon, "application-x-executable", size);
      break;
    case StandardIcon::Computer: image = StyleIcon(QStyle::SP_ComputerIcon, "computer", size); break;
    case StandardIcon::Caution: image = StyleIcon(QStyle::SP_MessageBoxWarning, "dialog-warning", size); break;
    case StandardIcon::Note: image = StyleIcon(QStyle::SP_MessageBoxInformation, "dialog-information", size); break;
    case StandardIcon::Stop: image = StyleIcon(QStyle::SP_MessageBoxCritical, "dialog-error", size); break;
    case StandardIcon::Trash: image = StyleIcon(QStyle::SP_TrashIcon, "user-trash", size); break;
  }
  // A missing picture becomes a fully transparent icon.
  if (image.isNull()) {
    image = QImage(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
  }
  // Ignoring the aspect ratio guarantees exactly size × size pixels, and the non-premultiplied
  // format makes each QRgb the straight 0xAARRGGBB value.
  image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint32_t> argb(std::size_t(size) * std::size_t(size));
  for (int y = 0; y < size; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < size; ++x) argb[std::size_t(y) * std::size_t(size) + std::size_t(x)] = line[x];
  }
  return argb;
}

}  // namespace host
