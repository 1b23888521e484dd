/*
 * Checks whether a display can be reached by opening real sockets, makes the single QApplication
 * on first use, and runs its event loop one pass per call. DisplayReachable probes the X11 or
 * Wayland socket named by the environment without making the application object. Every other entry
 * point calls EnsureApplication first, which falls back to the offscreen platform when no display
 * variable is set. ProcessEvents brings the application window up to date and flushes window
 * images before it drains or waits for events, and WakeUp cuts such a wait short through the main
 * thread's dispatcher.
 */
#include "platform/host/HostApp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/HostAppWindow.h"
#include "platform/host/HostEvents.h"
#include "platform/host/HostQt.h"
#include "platform/host/HostWindow.h"

namespace host {

namespace {

// QApplication holds on to argc and argv for its whole life, so they live in static storage: one
// program name followed by a null terminator.
int gArgc = 1;
char gArgv0[] = "Skelvar";
char* gArgv[] = {gArgv0, nullptr};

bool HasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// An unset variable and one set to an empty string both give an empty result, so callers only need
// to test empty().
std::string Env(const char* name) { return HasEnv(name) ? std::string(std::getenv(name)) : std::string(); }

// Connects and closes at once; waits at most two seconds.
bool CanConnect(const sockaddr* address, socklen_t length) {
  // Non-blocking, so connect returns EINPROGRESS at once instead of waiting out the system's
  // timeout; the poll below bounds the wait.
  const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, address, length) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    // A poll that times out returns 0 and counts as a failure; after POLLOUT, SO_ERROR tells
    // whether the connection was really made.
    ok = poll(&p, 1, 2000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  close(fd);
  return ok;
}

bool CanConnectUnix(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts with a NUL byte in sun_path, so the name is copied one byte later.
  const size_t offset = abstract ? 1 : 0;
  // Leaves room for the terminating NUL: with a 108-byte sun_path, a plain path of 107 bytes or
  // more is refused.
  if (path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // A filesystem path counts its terminating NUL, and an abstract name counts its leading NUL
  // instead. For "/tmp/.X11-unix/X0" (17 bytes) both lengths are offsetof + 18.
  const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  return CanConnect(reinterpret_cast<const sockaddr*>(&address), length);
}

// DISPLAY is [host]:number[.screen]; an empty host or "unix" is the local socket.
bool X11Reachable(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  // The number ends at the first '.' after the colon, or at the end of the string. For ":0.1" the
  // host is "" and the number is "0".
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    // The filesystem socket is tried first, then the abstract socket of the same name.
    return CanConnectUnix(path, false) || CanConnectUnix(path, true);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The display number is added to port 6000, so "box:2" connects to port 6002.
  const std::string port = std::to_string(6000 + std::stoi(number));
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) ok = CanConnect(a->ai_addr, a->ai_addrlen);
  freeaddrinfo(found);
  return ok;
}

bool WaylandReachable(const std::string& display) {
  // An absolute WAYLAND_DISPLAY is used as given; any other value is resolved under
  // XDG_RUNTIME_DIR, and without that directory the display is unreachable.
  if (!display.empty() && display[0] == '/') return CanConnectUnix(display, false);
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  return !runtime.empty() && CanConnectUnix(runtime + "/" + display, false);
}

}  // namespace

bool DisplayReachable(std::string* why) {
  const std::string platform = Env("QT_QPA_PLATFORM");
  const std::string x11 = Env("DISPLAY");
  const std::string wayland = Env("WAYLAND_DISPLAY");
  // rfind(prefix, 0) == 0 is a prefix test, so variants such as "wayland-egl" also count. An empty
  // platform lets Qt choose, so both displays are tried.
  const bool wantsX11 = platform.empty() || platform.rfind("xcb", 0) == 0;
  const bool wantsWayland = platform.empty() || platform.rfind("wayland", 0) == 0;
  if (!wantsX11 && !wantsWayland) return true;  // offscreen, vnc, ...: the user asked for it
  if (wantsWayland && !wayland.empty() && WaylandReachable(wayland)) return true;
  if (wantsX11 && !x11.empty() && X11Reachable(x11)) return true;
  if (why != nullptr) {
    if (x11.empty() && wayland.empty()) {
      *why = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (QT_QPA_PLATFORM=offscreen runs without one)";
    } else {
      *why = "cannot connect to the display";
      if (!x11.empty()) *why += " DISPLAY=" + x11;
      if (!wayland.empty()) *why += " WAYLAND_DISPLAY=" + wayland;
    }
  }
  return false;
}

void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  // The platform plugin is chosen when QApplication is built, so the fallback has to be set before
  // that.
  if (!HasEnv("QT_QPA_PLATFORM") && !HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // Lives until the process ends: Qt objects made later depend on it.
  new QApplication(gArgc, gArgv);
  QApplication::setApplicationName(QStringLiteral("Skelvar"));
  // Closing every window must not stop the loop, since the application keeps running without
  // windows.
  QApplication::setQuitOnLastWindowClosed(false);
}

bool IsHeadless() {
  EnsureApplication();
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

void ProcessEvents(int maxWaitMs) {
  EnsureApplication();
  // Runs in this order so that the application window's visibility and the drawn images are
  // current before events are delivered or the loop blocks.
  UpdateApplicationWindow();
  FlushAllWindows();
  QCoreApplication::sendPostedEvents();
  // No wait when the caller asks for none or when PendingEventCount already reports something to
  // handle.
  if (maxWaitMs <= 0 || PendingEventCount() > 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // The timed form of processEvents never waits; this one blocks until something
  // arrives (at once when something is pending), and the timer is the latest thing
  // that does. One pass through the host's poll: an idle loop pays for every one.
  static QTimer* timer = [] {
    auto* t = new QTimer(qApp);
    t->setSingleShot(true);
    // A precise timer keeps the deadline to the millisecond instead of letting it be coarsened.
    t->setTimerType(Qt::PreciseTimer);
    return t;
  }();
  timer->start(maxWaitMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // Stopped so that a deadline left over from this pass cannot wake a later wait.
  timer->stop();
}

void WakeUp() {
  QCoreApplication* app = QCoreApplication::instance();
  // Does not create the application; with none there is no loop to wake.
  if (app == nullptr) return;
  // Wakes the dispatcher of the application's own thread, which is not necessarily the caller's.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread())) dispatcher->wakeUp();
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
