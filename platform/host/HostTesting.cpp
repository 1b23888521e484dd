#include "platform/host/HostTesting.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/host/HostQt.h"
#include "platform/host/HostWindow.h"

namespace host::HostTesting {

namespace {

void PostMouse(HostWindow& window, QEvent::Type type, HostPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
               std::uint16_t modifiers) {
  QWidget* w = WindowContentWidget(window);
  const QPointF pos(local.x + 0.5, local.y + 0.5);
  const HostPoint g = window.ContentToGlobal(local);
  const QPointF global(g.x + 0.5, g.y + 0.5);
  QCoreApplication::postEvent(w, new QMouseEvent(type, pos, pos, global, button, buttons, QtModifiers(modifiers)));
}

void PostKey(HostWindow& window, QEvent::Type type, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers) {
  QString text;
  const int qtKey = QtKeyFor(keyCode, charCode, &text);
  QCoreApplication::postEvent(WindowContentWidget(window), new QKeyEvent(type, qtKey, QtModifiers(modifiers), text));
}

}  // namespace

void InjectMouseDown(HostWindow& window, HostPoint local, std::uint16_t modifiers) {
  PostMouse(window, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, modifiers);
}

void InjectMouseUp(HostWindow& window, HostPoint local, std::uint16_t modifiers) {
  PostMouse(window, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton, modifiers);
}

void InjectMouseMove(HostWindow& window, HostPoint local, bool buttonDown, std::uint16_t modifiers) {
  PostMouse(window, QEvent::MouseMove, local, Qt::NoButton, buttonDown ? Qt::LeftButton : Qt::NoButton, modifiers);
}

void InjectKeyDown(HostWindow& window, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers) {
  PostKey(window, QEvent::KeyPress, keyCode, charCode, modifiers);
}

void InjectKeyUp(HostWindow& window, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers) {
  PostKey(window, QEvent::KeyRelease, keyCode, charCode, modifiers);
}

void InjectCloseRequest(HostWindow& window) { QCoreApplication::postEvent(WindowWidget(window), new QCloseEvent); }

}  // namespace host::HostTesting
