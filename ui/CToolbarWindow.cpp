#include "ui/CToolbarWindow.h"

#include <vector>

#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LControl.h"

namespace {
log4cpp::Category* gLog = &log4cpp::Category::getInstance("CToolbarWindow");
}

void CToolbarWindow::FinishCreateSelf() {
  LWindow::FinishCreateSelf();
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
  LCommander* target = LCommander::GetTarget();
  if (target == nullptr || target == this) target = GetSuperCommander();
  if (target == nullptr) return;
  Boolean enabled = false;
  Boolean usesMark = false;
  UInt16 mark = 0;
  Str255 name{};
  target->ProcessCommandStatus(command, enabled, usesMark, mark, name);
  gLog->debug("ListenToMessage() command=%ld enabled=%d", long(command), int(enabled));
  if (enabled) target->ProcessCommand(command, ioParam);
}
