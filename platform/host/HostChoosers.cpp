#include "platform/host/HostChoosers.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>

#include "platform/host/HostApp.h"
#include "platform/host/HostQt.h"

namespace host {

namespace {

struct ColorScript {
  bool accept;
  HostColor color;
};

std::deque<int>& PopupScripts() {
  static std::deque<int> scripts;
  return scripts;
}

std::deque<ColorScript>& ColorScripts() {
  static std::deque<ColorScript> scripts;
  return scripts;
}

std::vector<PopupItem>& LastItems() {
  static std::vector<PopupItem> items;
  return items;
}

int gPopupsShown = 0;

// A chooser takes the focus while it runs; the window that had it gets it back.
class StKeepActiveWindow {
 public:
  StKeepActiveWindow() : mWindow(QApplication::activeWindow()) {}
  ~StKeepActiveWindow() {
    if (mWindow != nullptr && QApplication::activeWindow() != mWindow) {
      mWindow->activateWindow();
    }
  }
  StKeepActiveWindow(const StKeepActiveWindow&) = delete;
  StKeepActiveWindow& operator=(const StKeepActiveWindow&) = delete;

 private:
  QPointer<QWidget> mWindow;
};

}  // namespace

int RunPopupMenu(const std::vector<PopupItem>& items, HostPoint global, int current) {
  EnsureApplication();
  LastItems() = items;
  ++gPopupsShown;
  const bool scripted = !PopupScripts().empty();
  const int script = scripted ? PopupScripts().front() : -1;
  if (scripted) PopupScripts().pop_front();
  if (!scripted && IsHeadless()) return -1;

  QMenu menu;
  std::vector<QAction*> actions;
  int chosen = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    QAction* action = nullptr;
    if (items[i].separator) {
      action = menu.addSeparator();
    } else {
      action = menu.addAction(QString::fromUtf8(items[i].text.c_str()));
      action->setEnabled(items[i].enabled);
      action->setCheckable(items[i].checked);
      action->setChecked(items[i].checked);
      QObject::connect(action, &QAction::triggered, [&chosen, i] { chosen = int(i); });
    }
    actions.push_back(action);
  }
  if (scripted) {
    QTimer::singleShot(0, &menu, [&menu, &actions, &items, script] {
      if (script >= 0 && size_t(script) < actions.size() && !items[size_t(script)].separator &&
          actions[size_t(script)]->isEnabled()) {
        menu.setActiveAction(actions[size_t(script)]);
        actions[size_t(script)]->trigger();
      }
      menu.close();
    });
  }
  QAction* at = current >= 0 && size_t(current) < actions.size() ? actions[size_t(current)] : nullptr;
  const StKeepActiveWindow keep;
  menu.exec(QPoint(global.x, global.y), at);
  return chosen;
}

bool RunColorChooser(HostColor initial, const std::string& title, HostColor* chosen) {
  EnsureApplication();
  const bool scripted = !ColorScripts().empty();
  const ColorScript script = scripted ? ColorScripts().front() : ColorScript{false, 0};
  if (scripted) ColorScripts().pop_front();
  if (!scripted && IsHeadless()) return false;

  QColorDialog dialog(QColor::fromRgb(initial));
  dialog.setWindowTitle(QString::fromUtf8(title.c_str()));
  const StKeepActiveWindow keep;
  if (scripted) {
    QTimer::singleShot(0, &dialog, [&dialog, script] {
      if (script.accept) {
        dialog.setCurrentColor(QColor::fromRgb(script.color));
        dialog.accept();
      } else {
        dialog.reject();
      }
    });
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  if (chosen != nullptr) *chosen = dialog.currentColor().rgb();
  return true;
}

namespace ChooserTesting {

void ScriptPopupChoice(int item) { PopupScripts().push_back(item); }

void ScriptColorChoice(bool accept, HostColor color) { ColorScripts().push_back(ColorScript{accept, color}); }

void ClearScripts() {
  PopupScripts().clear();
  ColorScripts().clear();
}

std::vector<PopupItem> LastPopupItems() { return LastItems(); }

int PopupMenusShown() { return gPopupsShown; }

}  // namespace ChooserTesting

}  // namespace host
