#include "platform/host/HostApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>

#include "platform/host/HostQt.h"
#include "platform/host/HostWindow.h"

namespace host {

namespace {

int gArgc = 1;
char gArgv0[] = "Skelvar";
char* gArgv[] = {gArgv0, nullptr};

bool HasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (!HasEnv("QT_QPA_PLATFORM") && !HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // Lives until the process ends: Qt objects made later depend on it.
  new QApplication(gArgc, gArgv);
  QApplication::setApplicationName(QStringLiteral("Skelvar"));
  QApplication::setQuitOnLastWindowClosed(false);
}

bool IsHeadless() {
  EnsureApplication();
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

void ProcessEvents(int maxWaitMs) {
  EnsureApplication();
  FlushAllWindows();
  QCoreApplication::sendPostedEvents();
  if (maxWaitMs > 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, maxWaitMs);
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

HostRect ScreenBounds() {
  EnsureApplication();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return HostRect{0, 0, 1024, 768};
  return FromQRect(screen->geometry());
}

HostRect ScreenAvailableBounds() {
  EnsureApplication();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return HostRect{0, 0, 1024, 768};
  return FromQRect(screen->availableGeometry());
}

void Beep() {
  EnsureApplication();
  if (!IsHeadless()) QApplication::beep();
}

QRegion ToQRegion(const std::vector<HostRect>& rects) {
  QRegion region;
  for (const HostRect& r : rects) {
    if (!r.IsEmpty()) region += ToQRect(r);
  }
  return region;
}

QString ToQString(const std::u16string& s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

}  // namespace host
