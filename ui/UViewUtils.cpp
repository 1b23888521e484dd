/*
 * Looks up a pane by ID in a view, then acts on it: refresh, draw, show or hide, enable, activate,
 * or attach. Lookup failures in these helpers are reported through a ULog4Cpp signal, and the
 * action is skipped without an error to the caller. LinkListenerToBroadcasters instead throws on
 * any null input, bad count, missing pane or pane that is not a broadcaster. It also logs each
 * link at debug.
 */
#include "ui/UViewUtils.h"

#include <sstream>

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LAttachment.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LView.h"

namespace {

log4cpp::Category* gViewUtilsLog = &log4cpp::Category::getInstance("UViewUtils");

// These macros add the function's name, "UViewUtils" and the line to each signal or throw.
#define VUSignal_(text) ULog4Cpp::Signal((text), __func__, "UViewUtils", __LINE__)
#define VUThrowNull_(name) ULog4Cpp::ThrowNull((name), __func__, "UViewUtils", __LINE__)

// The pane, or null after a signal.
LPane* FindPane(LView* inView, PaneIDT inID) {
  // Both a null view and a missing pane are signalled, and the caller then does nothing.
  if (inView == nullptr) {
    VUSignal_("!(inView != 0)");
    return nullptr;
  }
  LPane* pane = inView->FindPaneByID(inID);
  if (pane == nullptr) VUSignal_("!(thePane != 0)");
  return pane;
}

}  // namespace

void UViewUtils::RefreshPaneByID(LView* inView, PaneIDT inID) {
  if (LPane* pane = FindPane(inView, inID)) pane->Refresh();
}

void UViewUtils::DrawPaneByID(LView* inView, PaneIDT inID) {
  if (LPane* pane = FindPane(inView, inID)) pane->Draw(nullptr);
}

void UViewUtils::ShowHidePaneByID(LView* inView, PaneIDT inID, bool inShow) {
  if (LPane* pane = FindPane(inView, inID)) {
    if (inShow) {
      pane->Show();
    } else {
      pane->Hide();
    }
  }
}

void UViewUtils::EnableDisablePaneByID(LView* inView, PaneIDT inID, bool inEnable) {
  if (LPane* pane = FindPane(inView, inID)) {
    if (inEnable) {
      pane->Enable();
    } else {
      pane->Disable();
    }
  }
}

void UViewUtils::ActivateDeactivatePaneByID(LView* inView, PaneIDT inID, bool inActivate) {
  if (LPane* pane = FindPane(inView, inID)) {
    if (inActivate) {
      pane->Activate();
    } else {
      pane->Deactivate();
    }
  }
}

void UViewUtils::AddAttachmentToPaneByID(LView* inView, PaneIDT inID, LAttachment* inAttachment,
                                         LAttachment* inBefore, bool inOwnsAttachment) {
  // The attachment is checked before the pane lookup, so a null attachment is signalled even when
  // the pane exists.
  if (inAttachment == nullptr) {
    VUSignal_("!(inAttachment != 0)");
    return;
  }
  if (LPane* pane = FindPane(inView, inID)) pane->AddAttachment(inAttachment, inBefore, inOwnsAttachment);
}

void UViewUtils::LinkListenerToControlByID(LListener* inListener, LView* inView, PaneIDT inID) {
  if (inView == nullptr) {
    VUSignal_("!(inView != 0)");
    return;
  }
  // Through the cast, a pane that exists but is not a control is signalled the same way as a
  // missing one.
  auto* control = dynamic_cast<LControl*>(inView->FindPaneByID(inID));
  if (control == nullptr) {
    VUSignal_("!(theControl != 0)");
    return;
  }
  control->AddListener(inListener);
}

void UViewUtils::LinkListenerToBroadcasters(LListener* inListener, LView* inView, const PaneIDT* inPaneIDArray,
                                            int inPaneIDCount) {
  if (inListener == nullptr) VUThrowNull_("inListener");
  if (inView == nullptr) VUThrowNull_("inView");
  if (inPaneIDArray == nullptr) VUThrowNull_("inPaneIDArray");
  // Any count outside 0..100 throws with the 'asrt' code. A count of 0 links nothing.
  if (inPaneIDCount < 0 || inPaneIDCount > 100) {
    ULog4Cpp::Throw(long(FOUR_CHAR_CODE("asrt")), __func__, "UViewUtils", __LINE__);
  }
  // The debug text is built only when debug logging is on, in both places.
  if (gViewUtilsLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "LinkListenersToBroadcasters() inPaneIDCount=" << inPaneIDCount;
    gViewUtilsLog->debug(text.str());
  }
  // A missing pane or a pane that is not a broadcaster throws mid-loop. Listeners already linked
  // for earlier IDs stay linked.
  for (int i = 0; i < inPaneIDCount; ++i) {
    LPane* pane = inView->FindPaneByID(inPaneIDArray[i]);
    if (pane == nullptr) VUThrowNull_("pane");
    auto* broadcaster = dynamic_cast<LBroadcaster*>(pane);
    if (broadcaster == nullptr) VUThrowNull_("broadcaster");
    if (gViewUtilsLog->isDebugEnabled()) {
      std::ostringstream text;
      text << "LinkListenersToBroadcasters() i=" << i << " id=" << inPaneIDArray[i];
      gViewUtilsLog->debug(text.str());
    }
    broadcaster->AddListener(inListener);
  }
}
