/*
 * At each idle event, finds the deepest pane under the mouse in a window's content or grow region
 * and compares it with the last pane moused. A change sends left to the old pane and entered to
 * the new one; no change sends within. Each message goes to the pane's attachments first, and the
 * pane's own handler runs only when they return true.
 */
#include "ui/TooltipMouseTracker.h"

#include "platform/hitoolbox/MacWindows.h"
#include "platform/ppgui/LWindow.h"
#include "ui/TooltipAttachment.h"

CTooltipMouseTracker::~CTooltipMouseTracker() = default;

void CTooltipMouseTracker::SpendTime(const EventRecord& inMacEvent) {
  if (inMacEvent.what == kHighLevelEvent) return;

  LPane* current = nullptr;
  Point portPt = inMacEvent.where;
  WindowRef macWindow = nullptr;
  const WindowPartCode part = FindWindow(inMacEvent.where, &macWindow);
  if (part == inContent || part == inGrow) {
    if (LWindow* window = LWindow::FetchWindowObject(macWindow)) {
      window->GlobalToPortPoint(portPt);
      current = window->FindDeepSubPaneContaining(portPt.h, portPt.v);
      // With no sub-pane under the mouse, the window itself counts as the pane.
      if (current == nullptr) current = window;
    }
  } else {
    // Anywhere outside a content or grow region, the tooltip is hidden and current stays null, so
    // the last pane gets a left message.
    UTooltip::HideTooltip();
  }

  LPane* last = LPane::GetLastPaneMoused();
  if (current != last) {
    if (last != nullptr && last->ExecuteAttachments(msg_MouseLeft, nullptr)) last->MouseLeave();
    if (current != nullptr && current->ExecuteAttachments(msg_MouseEntered, const_cast<EventRecord*>(&inMacEvent))) {
      current->MouseEnter(portPt, inMacEvent);
    }
    LPane::SetLastPaneMoused(current);
  } else if (current != nullptr) {
    if (current->ExecuteAttachments(msg_MouseWithin, const_cast<EventRecord*>(&inMacEvent))) {
      current->MouseWithin(portPt, inMacEvent);
    }
  }
}
