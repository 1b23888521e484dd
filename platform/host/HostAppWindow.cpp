/*
 * Keeps a single, lazily built application window whose visibility follows the program's other
 * Document windows. EnableApplicationWindow stores the title and message, and when turned off it
 * deletes the window. UpdateApplicationWindow, which ProcessEvents also calls, shows and activates
 * the window when it is enabled and no other Document window is visible, and hides it otherwise.
 * Window() builds it on first need and redraws the heading and message into its raster each time
 * it is called.
 */
#include "platform/host/HostAppWindow.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include "platform/host/HostApp.h"
#include "platform/host/HostQt.h"
#include "platform/host/HostWindow.h"

namespace host {

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 96;
constexpr int kMargin = 20;

HostWindow* gWindow = nullptr;
bool gEnabled = false;
std::string gTitle;
std::string gMessage;

void Draw(HostWindow& window) {
  QImage& image = RasterImage(window.Raster());
  const QPalette palette = QApplication::palette();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(image.rect(), palette.color(QPalette::Window));
  QFont heading = QApplication::font();
  // The heading is 1.6 times the application font, in bold.
  heading.setPointSizeF(heading.pointSizeF() * 1.6);
  heading.setBold(true);
  painter.setFont(heading);
  painter.setPen(palette.color(QPalette::WindowText));
  const int headingHeight = QFontMetrics(heading).height();
  painter.drawText(QRect(kMargin, kMargin, image.width() - 2 * kMargin, headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(gTitle));
  painter.setFont(QApplication::font());
  painter.setPen(palette.color(QPalette::PlaceholderText));
  // The message starts 4 pixels below the heading and runs to the bottom edge. With a 20-pixel
  // heading it starts at y = 44 with a height of 96 − 20 − 20 − 4 = 52.
  painter.drawText(QRect(kMargin, kMargin + headingHeight + 4, image.width() - 2 * kMargin,
                         image.height() - kMargin - headingHeight - 4),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(gMessage));
  painter.end();
  // The whole raster is marked dirty so that the next flush shows the new drawing.
  window.Raster().MarkDirty(window.Raster().Bounds());
}

HostWindow& Window() {
  if (gWindow == nullptr) {
    const HostRect screen = ScreenAvailableBounds();
    // Centred horizontally; a screen narrower than 560 pins the window to its left edge. On 1920 ×
    // 1080 the window goes at left 680, top 180.
    const int left = screen.left + std::max(0, (screen.Width() - kWidth) / 2);
    const int top = screen.top + std::max(40, screen.Height() / 6);
    gWindow = new HostWindow(HostWindowKind::Document, HostRect{left, top, left + kWidth, top + kHeight}, false);
    // Tells it from the program's other windows of the same title (WM_WINDOW_ROLE on X11).
    WindowWidget(*gWindow)->setWindowRole(QStringLiteral("application"));
  }
  // The title and drawing are refreshed on each call, so new text from EnableApplicationWindow
  // shows even on an existing window.
  gWindow->SetTitle(gTitle);
  Draw(*gWindow);
  return *gWindow;
}

bool OtherDocumentShown() {
  for (HostWindow* w : AllWindows()) {
    // Leaves out the application window itself, or its own visibility would make it hide itself.
    if (w != gWindow && w->Kind() == HostWindowKind::Document && w->IsVisible()) return true;
  }
  return false;
}

}  // namespace

void EnableApplicationWindow(bool on, const std::string& title, const std::string& message) {
  gEnabled = on;
  gTitle = title;
  gMessage = message;
  // Turning the window off deletes it, so enabling it again builds a new one.
  if (!on && gWindow != nullptr) {
    delete gWindow;
    gWindow = nullptr;
  }
  UpdateApplicationWindow();
}

bool ApplicationWindowEnabled() { return gEnabled; }

void UpdateApplicationWindow() {
  if (!gEnabled) return;
  const bool wanted = !OtherDocumentShown();
  // Only a hidden or missing window is shown and activated, so a visible one is not redrawn or
  // re-activated on every pass.
  if (wanted && (gWindow == nullptr || !gWindow->IsVisible())) {
    HostWindow& window = Window();
    window.Show();
    window.Activate();
  } else if (!wanted && gWindow != nullptr && gWindow->IsVisible()) {
    gWindow->Hide();
  }
}

HostWindow* ApplicationWindow() { return gWindow; }

bool IsApplicationWindow(const HostWindow* window) { return window != nullptr && window == gWindow; }

}  // namespace host
