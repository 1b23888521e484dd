/*
 * Keeps one application-wide cursor as a Qt override cursor: Current holds the last shape or image
 * set, gHidden whether a blank cursor stands in for it, and Apply shows the result. The first
 * Apply pushes an override and later ones change that same entry, so these functions add a single
 * entry to the override stack.
 */
#include "platform/host/HostCursor.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QPixmap>

#include "platform/host/HostApp.h"

namespace host {

namespace {

bool gOverride = false;
bool gHidden = false;
// Made on first use, after the application exists; kept to the end of the process.
QCursor& Current() {
  static QCursor* cursor = new QCursor(Qt::ArrowCursor);
  return *cursor;
}

void Apply() {
  // Hiding swaps in a blank cursor without touching Current, so ShowCursor brings back the last
  // shape or image.
  const QCursor shown = gHidden ? QCursor(Qt::BlankCursor) : Current();
  if (gOverride) {
    QApplication::changeOverrideCursor(shown);
  } else {
    QApplication::setOverrideCursor(shown);
    gOverride = true;
  }
}

}  // namespace

void SetCursorShape(HostCursorShape shape) {
  EnsureApplication();
  Qt::CursorShape q = Qt::ArrowCursor;
  switch (shape) {
    case HostCursorShape::Arrow: q = Qt::ArrowCursor; break;
    case HostCursorShape::IBeam: q = Qt::IBeamCursor; break;
    case HostCursorShape::Cross: q = Qt::CrossCursor; break;
    // Plus has no shape of its own and shows as the cross.
    case HostCursorShape::Plus: q = Qt::CrossCursor; break;
    case HostCursorShape::Watch: q = Qt::WaitCursor; break;
    case HostCursorShape::PointingHand: q = Qt::PointingHandCursor; break;
    case HostCursorShape::OpenHand: q = Qt::OpenHandCursor; break;
    case HostCursorShape::ClosedHand: q = Qt::ClosedHandCursor; break;
    case HostCursorShape::ResizeLeftRight: q = Qt::SplitHCursor; break;
    case HostCursorShape::ResizeUpDown: q = Qt::SplitVCursor; break;
    case HostCursorShape::NotAllowed: q = Qt::ForbiddenCursor; break;
  }
  // The event loop sets the cursor on every idle turn: the same shape again costs a
  // round trip to the window system for nothing.
  if (gOverride && Current().shape() == q) return;
  Current() = QCursor(q);
  Apply();
}

void SetCursorBitmap(const std::uint16_t data[16], const std::uint16_t mask[16], int hotX, int hotY) {
  EnsureApplication();
  QImage image(16, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool m = (mask[y] >> (15 - x)) & 1;
      const bool d = (data[y] >> (15 - x)) & 1;
      // Mask clear gives a transparent pixel; mask set gives opaque black where the data bit is
      // set and opaque white otherwise. Row 0 with data 0x8000 and mask 0xC000 gives black, white,
      // then transparent.
      image.setPixel(x, y, !m ? 0x00000000u : (d ? 0xFF000000u : 0xFFFFFFFFu));
    }
  }
  Current() = QCursor(QPixmap::fromImage(image), hotX, hotY);
  Apply();
}

void SetCursorImage(const std::uint32_t* argb, int width, int height, int hotX, int hotY) {
  EnsureApplication();
  // A null image or an empty size leaves the cursor as it was.
  if (argb == nullptr || width <= 0 || height <= 0) return;
  QImage image(reinterpret_cast<const uchar*>(argb), width, height, width * 4, QImage::Format_ARGB32);
  // The QImage only wraps the caller's pixels, rows of width × 4 bytes with no padding; copy()
  // gives the cursor its own, so argb need not outlive the call.
  Current() = QCursor(QPixmap::fromImage(image.copy()), hotX, hotY);
  Apply();
}

void HideCursor() {
  EnsureApplication();
  gHidden = true;
  Apply();
}

void ShowCursor() {
  EnsureApplication();
  gHidden = false;
  Apply();
}

}  // namespace host
