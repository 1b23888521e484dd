/*
 * Keeps the program's menu model in gModel and mirrors it into the QMenuBar of each window.
 * SetMenuBarModel stores the model and shows it in every window through Show. Show compares the
 * model with what the bar last showed: it adds or removes menus to match its length, redoes only
 * changed menus (or all when any inBar flag changed), and re-places the bar titles. The
 * aboutToShow signal and the queued item triggers reach the callbacks from SetMenuBarCallbacks by
 * model index, read when they fire.
 */
#include "platform/host/HostMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>

#include <algorithm>
#include <map>

#include "platform/host/HostApp.h"
#include "platform/host/HostQt.h"
#include "platform/host/HostWindow.h"

namespace host {

namespace {

std::vector<HostMenu> gModel;
MenuAboutToShowCallback gAboutToShow;
MenuChosenCallback gChosen;

// Alt pressed alone must not move the keyboard into the bar: Alt is the Option key.
class MenuBarStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Reporting 0 for this hint keeps a lone Alt press from moving focus into the bar.
    if (hint == SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

class MenuBarWidget : public QMenuBar {
 public:
  explicit MenuBarWidget(QWidget* parent) : QMenuBar(parent) {
    // One style, made with the first bar, is shared by every bar and parented to the application
    // so it lives as long as it.
    static MenuBarStyle* style = [] {
      auto* s = new MenuBarStyle;
      s->setParent(qApp);
      return s;
    }();
    setStyle(style);
    // Keeps the bar inside the window rather than handing it to a platform menu bar.
    setNativeMenuBar(false);
  }

  std::vector<QMenu*> menus;     // by model index
  std::vector<QAction*> titles;  // each menu's own action: its title in the bar
  std::vector<HostMenu> shown;   // what the menus show
};

// A doubled ampersand shows as a literal one, so no character of the title becomes a mnemonic.
QString MenuText(const std::string& utf8) {
  QString s = QString::fromStdString(utf8);
  s.replace(QLatin1Char('&'), QLatin1String("&&"));  // no mnemonics
  return s;
}

// Returns empty text when the item has no key character; otherwise the upper-cased character with
// the item's modifiers, in the platform's notation.
QString KeyText(const HostMenuItem& item) {
  if (item.keyChar == 0) return QString();
  const QString ch = QString::fromUcs4(&item.keyChar, 1).toUpper();
  if (ch.isEmpty()) return QString();
  const QKeyCombination combination(QtModifiers(item.keyModifiers), Qt::Key(ch.at(0).unicode()));
  return QKeySequence(combination).toString(QKeySequence::NativeText);
}

// Icons are cached per mark for the program's life, drawn once at the menu font's line height in
// the text colour of that moment.
QIcon MarkIcon(char32_t mark) {
  static std::map<char32_t, QIcon> cache;
  auto it = cache.find(mark);
  if (it != cache.end()) return it->second;
  const QFont font = QApplication::font("QMenu");
  const int size = QFontMetrics(font).height();
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setFont(font);
  painter.setPen(QApplication::palette().color(QPalette::Text));
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUcs4(&mark, 1));
  painter.end();
  return cache.emplace(mark, QIcon(pixmap)).first->second;
}

// The menu of a submenu link: only menus outside the bar, never the item's own menu.
QMenu* Submenu(const MenuBarWidget& bar, const std::vector<HostMenu>& model, int owner, int index) {
  // Out-of-range indices, the owning menu itself and menus placed in the bar all give no submenu.
  if (index < 0 || index >= int(model.size()) || index == owner || model[size_t(index)].inBar) return nullptr;
  return bar.menus[size_t(index)];
}

void ShowItem(const MenuBarWidget& bar, const std::vector<HostMenu>& model, int owner, QAction* action,
              const HostMenuItem& item) {
  action->setSeparator(item.separator);
  QString text = MenuText(item.text);
  const QString key = KeyText(item);
  // Set as text after a tab, the key shows in the shortcut column without becoming a QAction
  // shortcut, so Qt never handles it.
  if (!key.isEmpty()) text += QLatin1Char('\t') + key;  // shown in the shortcut column, not a shortcut
  action->setText(text);
  QMenu* submenu = item.separator ? nullptr : Submenu(bar, model, owner, item.submenu);
  // The menu is set only when it changes.
  if (action->menu() != submenu) action->setMenu(submenu);
  action->setEnabled(item.enabled && !item.separator);
  action->setIcon(item.mark != 0 ? MarkIcon(item.mark) : QIcon());
  action->setData(uint(item.mark));
  // A plain item gets a default QFont, clearing any style an earlier model gave the reused action.
  QFont font;
  if (item.style != 0) {
    font = QApplication::font("QMenu");
    font.setBold(item.style & kMenuStyleBold);
    font.setItalic(item.style & kMenuStyleItalic);
    font.setUnderline(item.style & kMenuStyleUnderline);
  }
  action->setFont(font);
}

void ShowMenu(MenuBarWidget& bar, const std::vector<HostMenu>& model, int index) {
  const HostMenu& m = model[size_t(index)];
  QMenu* menu = bar.menus[size_t(index)];
  bar.titles[size_t(index)]->setText(MenuText(m.title));
  bar.titles[size_t(index)]->setEnabled(m.enabled);
  menu->setEnabled(m.enabled);
  QList<QAction*> actions = menu->actions();
  // Actions are reused when the item count is unchanged, and rebuilt only when it differs.
  if (actions.size() != qsizetype(m.items.size())) {
    menu->clear();
    actions.clear();
    for (size_t j = 0; j < m.items.size(); ++j) {
      auto* action = new QAction(menu);
      const int item = int(j);
      // The lambdas capture model indices, not pointers, so the callback learns which menu and
      // item were chosen.
      QObject::connect(action, &QAction::triggered, action, [index, item] {
        // After the menu code is done with the action: the callback may change the model.
        QMetaObject::invokeMethod(
            qApp,
            [index, item] {
              if (MenuChosenCallback chosen = gChosen) chosen(index, item);
            },
            Qt::QueuedConnection);
      });
      menu->addAction(action);
      actions.push_back(action);
    }
  }
  // Every item is applied again, even on reused actions.
  for (size_t j = 0; j < m.items.size(); ++j) ShowItem(bar, model, index, actions[qsizetype(j)], m.items[j]);
}

void Show(MenuBarWidget& bar, const std::vector<HostMenu>& model) {
  while (bar.menus.size() > model.size()) {
    // Removes from the end, so indices captured by the remaining menus' connections stay correct.
    bar.removeAction(bar.titles.back());
    bar.menus.back()->deleteLater();  // it may be the menu that is opening
    bar.menus.pop_back();
    bar.titles.pop_back();
  }
  // Truncating shown lets it be compared index by index with the shorter model.
  if (bar.shown.size() > model.size()) bar.shown.resize(model.size());
  while (bar.menus.size() < model.size()) {
    auto* menu = new QMenu(&bar);
    const int index = int(bar.menus.size());
    // The index is captured when the menu is created; menus are only added and removed at the end,
    // so it stays its model index.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [index] {
      if (MenuAboutToShowCallback aboutToShow = gAboutToShow) aboutToShow(index);
    });
    bar.menus.push_back(menu);
    bar.titles.push_back(menu->menuAction());
  }
  // Submenu links refer to other menus, so a change of one menu's place in the bar
  // redoes the items of all.
  bool barChanged = bar.shown.size() != model.size();
  for (size_t i = 0; i < model.size() && !barChanged; ++i) barChanged = bar.shown[i].inBar != model[i].inBar;
  for (size_t i = 0; i < model.size(); ++i) {
    // Menus past the old length, and menus whose HostMenu compares unequal, are redone.
    if (barChanged || i >= bar.shown.size() || !(bar.shown[i] == model[i])) ShowMenu(bar, model, int(i));
  }
  bar.shown = model;

  // The titles of in-bar menus, in model order; the bar is rebuilt only when its actions differ
  // from this list.
  QList<QAction*> wanted;
  for (size_t i = 0; i < model.size(); ++i) {
    if (model[i].inBar) wanted.push_back(bar.titles[i]);
  }
  const QList<QAction*> have = bar.actions();
  if (have.size() != wanted.size() || !std::equal(have.begin(), have.end(), wanted.begin())) {
    bar.clear();  // the titles belong to their menus and stay
    bar.addActions(wanted);
  }
}

}  // namespace

QMenuBar* CreateMenuBar(QWidget* parent) { return new MenuBarWidget(parent); }

void ShowMenuBarModel(HostWindow& window) {
  // The bar must be one CreateMenuBar made; a window without a bar is skipped.
  auto* bar = static_cast<MenuBarWidget*>(WindowMenuBar(window));
  if (bar == nullptr) return;
  Show(*bar, gModel);
  // A bar with no titles takes no height.
  SetMenuBarHeight(window, bar->actions().isEmpty() ? 0 : bar->sizeHint().height());
}

void SetMenuBarModel(const std::vector<HostMenu>& menus) {
  EnsureApplication();
  // The model is copied and applied to every window at once.
  gModel = menus;
  for (HostWindow* window : AllWindows()) ShowMenuBarModel(*window);
}

const std::vector<HostMenu>& MenuBarModel() { return gModel; }

// Both callbacks are copied out when a signal fires, so replacing them affects only later events.
void SetMenuBarCallbacks(MenuAboutToShowCallback aboutToShow, MenuChosenCallback chosen) {
  gAboutToShow = std::move(aboutToShow);
  gChosen = std::move(chosen);
}

}  // namespace host
