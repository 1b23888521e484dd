/*
 * Turns Mac-style mouse, key, close and menu actions into Qt events aimed at a host window's
 * widgets, and reads the window's menu bar back as plain structs. Mouse, key and close injections
 * are posted, so they wait in Qt's queue until events are processed; system keys and menu steps
 * are sent at once. ChooseMenuItem builds on OpenMenu and CloseMenus: it opens the bar menu, walks
 * the path by making each item active and sending arrow or Return keys to the open menu, and
 * always closes the menus at the end.
 */
#include "platform/host/HostTesting.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

#include "platform/host/HostQt.h"
#include "platform/host/HostWindow.h"

// Qt's own entry for shortcut handling of a key press (exported by Qt Gui for its tests).
bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods, const QString& text,
                                  bool autorep, ushort count);

namespace host::HostTesting {

namespace {

void PostMouse(HostWindow& window, QEvent::Type type, HostPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
               std::uint16_t modifiers) {
  QWidget* w = WindowContentWidget(window);
  // The 0.5 aims at the pixel's centre, so the floor in the content widget gives back the same
  // integer point: local (10, 20) becomes (10.5, 20.5) and is read as (10, 20) again.
  const QPointF pos(local.x + 0.5, local.y + 0.5);
  const HostPoint g = window.ContentToGlobal(local);
  const QPointF global(g.x + 0.5, g.y + 0.5);
  QCoreApplication::postEvent(w, new QMouseEvent(type, pos, pos, global, button, buttons, QtModifiers(modifiers)));
}

// QtKeyFor maps the Mac key and character codes to a Qt key and fills text with the characters
// that key produces.
void PostKey(HostWindow& window, QEvent::Type type, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers) {
  QString text;
  const int qtKey = QtKeyFor(keyCode, charCode, &text);
  QCoreApplication::postEvent(WindowContentWidget(window), new QKeyEvent(type, qtKey, QtModifiers(modifiers), text));
}

// Qt menu text writes a literal ampersand as "&&"; only that doubled form is folded back, and a
// single mnemonic "&" stays as it is.
std::string Unescaped(QString text) { return text.replace(QLatin1String("&&"), QLatin1String("&")).toStdString(); }

MenuView ViewOf(const QAction* title, const QMenu* menu, int depth) {
  MenuView view;
  view.title = Unescaped(title->text());
  view.enabled = title->isEnabled() && menu->isEnabled();
  view.open = menu->isVisible();
  // Item and menu enabled states are combined, so every item of a disabled menu reads as disabled.
  for (const QAction* a : menu->actions()) {
    MenuItemView item;
    const QString text = a->text();
    // Text after a tab is the shown key equivalent: "Open\tCtrl+O" gives text "Open" and keyText
    // "Ctrl+O"; with no tab, keyText stays empty.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    item.text = Unescaped(tab < 0 ? text : text.left(tab));
    if (tab >= 0) item.keyText = text.mid(tab + 1).toStdString();
    item.enabled = a->isEnabled() && menu->isEnabled();
    item.separator = a->isSeparator();
    item.isShortcut = !a->shortcut().isEmpty();
    // The mark is read from the action's data as an unsigned number; an action without data gives
    // 0.
    item.mark = char32_t(a->data().toUInt());
    item.hasIcon = !a->icon().isNull();
    item.bold = a->font().bold();
    item.italic = a->font().italic();
    item.underline = a->font().underline();
    // The depth limit stops the recursion at 8 levels, so deeper submenus are left out of the
    // view; a submenu is stored as a vector holding one view.
    if (a->menu() && depth < 8) item.submenu.push_back(ViewOf(a, a->menu(), depth + 1));
    view.items.push_back(std::move(item));
  }
  return view;
}

// Sent at once, with no modifiers and no text, and as a press only; the menu reacts during this
// call.
void SendKey(QWidget* to, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &press);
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

// The event goes to the top-level widget, whose close handler ignores it and queues a CloseRequest
// instead of closing.
void InjectCloseRequest(HostWindow& window) { QCoreApplication::postEvent(WindowWidget(window), new QCloseEvent); }

void InjectSystemKey(HostWindow& window, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers) {
  QString text;
  const int qtKey = QtKeyFor(keyCode, charCode, &text);
  const Qt::KeyboardModifiers mods = QtModifiers(modifiers);
  // The target is looked up again before each send, because the shortcut or press can move the
  // focus or open a menu.
  auto target = [&window] {
    QWidget* focus = WindowWidget(window)->focusWidget();
    return focus ? focus : WindowContentWidget(window);
  };
  // When the shortcut override is accepted, the press is not sent; the release is sent in both
  // cases.
  if (!qt_sendShortcutOverrideEvent(target(), 0, qtKey, mods, text, false, 1)) {
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QCoreApplication::sendEvent(target(), &press);
  }
  QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
  QCoreApplication::sendEvent(target(), &release);
}

// Titles without a menu are skipped, so an index into the result can differ from the bar position
// that OpenMenu and ChooseMenuItem take.
std::vector<MenuView> MenuBarOf(HostWindow& window) {
  std::vector<MenuView> menus;
  QMenuBar* bar = WindowMenuBar(window);
  if (bar == nullptr || bar->isHidden()) return menus;
  for (const QAction* title : bar->actions()) {
    if (title->menu()) menus.push_back(ViewOf(title, title->menu(), 0));
  }
  return menus;
}

HostRect MenuBarBounds(HostWindow& window) {
  QMenuBar* bar = WindowMenuBar(window);
  if (bar == nullptr || !bar->isVisible()) return HostRect{};
  // The bar's top-left is mapped to the screen and paired with the bar's own size.
  return FromQRect(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
}

HostRect WindowBounds(HostWindow& window) { return FromQRect(WindowWidget(window)->geometry()); }

HostRect ShownContentBounds(HostWindow& window) {
  QWidget* content = WindowContentWidget(window);
  QWidget* top = WindowWidget(window);
  // The content's offset inside the top widget (below the menu bar when it is shown) is added to
  // the top widget's screen position.
  return FromQRect(QRect(top->geometry().topLeft() + content->geometry().topLeft(), content->size()));
}

// Making the title the bar's active action pops its menu up; the result is whether the menu
// actually became visible, so an index out of range, a disabled title or a title without a menu
// gives false.
bool OpenMenu(HostWindow& window, int barIndex) {
  QMenuBar* bar = WindowMenuBar(window);
  if (bar == nullptr || barIndex < 0 || barIndex >= bar->actions().size()) return false;
  QAction* title = bar->actions().at(barIndex);
  if (!title->isEnabled() || title->menu() == nullptr) return false;
  bar->setActiveAction(title);
  return title->menu()->isVisible();
}

void CloseMenus(HostWindow& window) {
  QMenuBar* bar = WindowMenuBar(window);
  if (bar == nullptr) return;
  // findChildren searches all descendants, so open submenus are hidden as well.
  for (QMenu* menu : bar->findChildren<QMenu*>()) menu->hide();
}

// Example: path {2, 0, 3} opens bar menu 2, makes item 0 active, opens its submenu with the Right
// key, then activates item 3 of that submenu with Return. A path of fewer than two entries chooses
// nothing.
bool ChooseMenuItem(HostWindow& window, const std::vector<int>& path) {
  if (path.size() < 2 || !OpenMenu(window, path[0])) {
    CloseMenus(window);
    return false;
  }
  QMenu* menu = WindowMenuBar(window)->actions().at(path[0])->menu();
  bool triggered = false;
  for (size_t k = 1; k < path.size(); ++k) {
    const QList<QAction*> actions = menu->actions();
    QAction* action = path[k] >= 0 && path[k] < actions.size() ? actions.at(path[k]) : nullptr;
    if (action == nullptr || action->isSeparator() || !action->isEnabled()) break;
    menu->setActiveAction(action);
    if (k + 1 < path.size()) {
      QMenu* submenu = action->menu();
      if (submenu == nullptr) break;
      // The Right key is sent only when making the item active did not already show its submenu;
      // if it still is not shown, the walk stops.
      if (!submenu->isVisible()) SendKey(menu, Qt::Key_Right);
      if (!submenu->isVisible()) break;
      menu = submenu;
      continue;
    }
    // A final item that has a submenu is not chosen, so the result is false.
    if (action->menu()) break;
    // The connection lives only while Return is delivered, so only a trigger during that send sets
    // the result.
    const QMetaObject::Connection c = QObject::connect(action, &QAction::triggered, [&triggered] { triggered = true; });
    SendKey(menu, Qt::Key_Return);
    QObject::disconnect(c);
  }
  CloseMenus(window);
  return triggered;
}

}  // namespace host::HostTesting
