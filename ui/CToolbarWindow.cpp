/*
 * Places the toolbar near the bottom of the desktop and turns each control's message into a
 * command for the current target. The command is sent only when the target enables it.
 */
#include "ui/CToolbarWindow.h"

#include <vector>

#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/UDesktop.h"

namespace {
log4cpp::Category* gToolbarWindowLog = &log4cpp::Category::getInstance("CToolbarWindow");
}

void CToolbarWindow::FinishCreateSelf() {
  LWindow::FinishCreateSelf();
  // Along the bottom of the desktop: it floats over every other window, and document
  // windows open from the top.
  Rect desktop;
  GetRegionBounds(GetGrayRgn(), &desktop);
  Rect bounds;
  GetGlobalBounds(bounds);
  // The window's bottom ends kDesktopMargin above the desktop's bottom: with a desktop bottom of
  // 768 and a height of 60, top is 700.
  const SInt16 top = SInt16(desktop.bottom - (bounds.bottom - bounds.top) - kDesktopMargin);
  // The window moves only when its new top stays below the desktop's top.
  if (top > desktop.top) MoveWindowTo(bounds.left, top);
  // An explicit stack walks every nested pane: views push their subpanes, and each control found
  // gets this window as a listener.
  std::vector<LPane*> pending(GetSubPanes());
  while (!pending.empty()) {
    LPane* pane = pending.back();
    pending.pop_back();
    if (auto* view = dynamic_cast<LView*>(pane)) {
      pending.insert(pending.end(), view->GetSubPanes().begin(), view->GetSubPanes().end());
    }
    if (auto* control = dynamic_cast<LControl*>(pane)) control->AddListener(this);
  }
}

void CToolbarWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
  const auto command = CommandT(inMessage);
  // A modal window in front answers first; the toolbar still floats over it.
  if (UDesktop::FrontWindowIsModal()) return;
  LCommander* target = LCommander::GetTarget();
  // When there is no target, or the toolbar itself is the target, the command goes to the super
  // commander.
  if (target == nullptr || target == this) target = GetSuperCommander();
  if (target == nullptr) return;
  Boolean enabled = false;
  Boolean usesMark = false;
  UInt16 mark = 0;
  Str255 name{};
  target->ProcessCommandStatus(command, enabled, usesMark, mark, name);
  gToolbarWindowLog->debug("ListenToMessage() command=%ld enabled=%d", long(command), int(enabled));
  // The target's command status decides, so disabled commands are dropped.
  if (enabled) target->ProcessCommand(command, ioParam);
}
