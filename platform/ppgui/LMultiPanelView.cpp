/*
 * Keeps a list of 'PPob' IDs and a matching list of panel views. CreatePanel builds each panel
 * when it is first needed, as a subview of this view. SwitchToPanel hides the current panel, takes
 * the target out of it if needed, then shows the new panel, building it on first use. Panel
 * numbers are 1-based, and 0 means none is shown. A static stack of the IDs being built stops a
 * layout that holds itself from recursing.
 */
#include "platform/ppgui/LMultiPanelView.h"

#include <algorithm>

#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/UViewReanimator.h"

LMultiPanelView::LMultiPanelView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                                 const std::vector<ResIDT>& inPanelIDs, UInt16 inInitialPanel,
                                 MessageT inSwitchMessage, Boolean inListenToSuper)
    : LView(inPaneInfo, inViewInfo),
      mPanelIDs(inPanelIDs),
      mPanels(inPanelIDs.size(), nullptr),
      mInitialPanel(inInitialPanel),
      mSwitchMessage(inSwitchMessage),
      mListenToSuper(inListenToSuper) {}

LMultiPanelView::LMultiPanelView(LStream* inStream) : LView(inStream) {
  UInt16 count = 0;
  *inStream >> count;
  for (UInt16 i = 0; i < count; ++i) {
    ResIDT id = 0;
    *inStream >> id;
    mPanelIDs.push_back(id);
  }
  SInt32 message = 0;
  UInt8 listenToSuper = 0;
  *inStream >> mInitialPanel >> message >> listenToSuper;
  mSwitchMessage = message;
  mListenToSuper = listenToSuper != 0;
  // One null slot per ID, so mPanels and mPanelIDs keep the same length.
  mPanels.assign(mPanelIDs.size(), nullptr);
}

LView* LMultiPanelView::GetPanel(UInt16 inIndex) const {
  return inIndex >= 1 && inIndex <= mPanels.size() ? mPanels[inIndex - 1] : nullptr;
}

LView* LMultiPanelView::GetCurrentPanel() const { return GetPanel(mCurrentIndex); }

namespace {

// The panel layouts being built, so that a layout that holds itself is refused.
std::vector<ResIDT>& PanelsBeingBuilt() {
  static std::vector<ResIDT> ids;
  return ids;
}

class StPanelBuild {
 public:
  // An ID already on the stack means the layout is nested inside itself, and building it again
  // would recurse without end.
  explicit StPanelBuild(ResIDT inID) {
    auto& ids = PanelsBeingBuilt();
    if (std::find(ids.begin(), ids.end(), inID) != ids.end()) {
      Throw_(err_BadStreamData);
    }
    ids.push_back(inID);
  }
  // Pops when the scope ends, also when CreateView throws, so the stack stays balanced.
  ~StPanelBuild() { PanelsBeingBuilt().pop_back(); }
  StPanelBuild(const StPanelBuild&) = delete;
  StPanelBuild& operator=(const StPanelBuild&) = delete;
};

}  // namespace

LView* LMultiPanelView::CreatePanel(UInt16 inIndex) {
  if (inIndex < 1 || inIndex > mPanelIDs.size()) {
    return nullptr;
  }
  LView*& panel = mPanels[inIndex - 1];
  if (panel == nullptr) {
    const StPanelBuild building(mPanelIDs[inIndex - 1]);
    panel = UViewReanimator::CreateView(mPanelIDs[inIndex - 1], this, this);
    // A panel built before it is shown stays hidden; the current panel is shown by ShowPanel.
    if (panel != nullptr && inIndex != mCurrentIndex) {
      panel->Hide();
    }
  }
  return panel;
}

void LMultiPanelView::CreateAllPanels() {
  for (UInt16 i = 1; i <= mPanelIDs.size(); ++i) {
    CreatePanel(i);
  }
}

void LMultiPanelView::ShowPanel(UInt16 inIndex) {
  if (LView* panel = CreatePanel(inIndex)) {
    panel->Show();
  }
}

void LMultiPanelView::SwitchToPanel(UInt16 inIndex) {
  // Choosing the current panel again, or an index out of range, changes nothing.
  if (inIndex == mCurrentIndex || inIndex < 1 || inIndex > mPanelIDs.size()) {
    return;
  }
  if (LView* current = GetCurrentPanel()) {
    // A target inside the panel that goes gives the target to this view.
    if (auto* target = dynamic_cast<LPane*>(LCommander::GetTarget())) {
      // Walks up from the target's pane. If the outgoing panel holds it, this view takes the
      // target, so a hidden pane is not left with the keys.
      for (LPane* pane = target; pane != nullptr; pane = pane->GetSuperView()) {
        if (pane == current) {
          SwitchTarget(this);
          break;
        }
      }
    }
    current->Hide();
  }
  // Set before ShowPanel, so CreatePanel does not hide the panel it is about to show.
  mCurrentIndex = inIndex;
  ShowPanel(inIndex);
  Refresh();
}

void LMultiPanelView::ListenToMessage(MessageT inMessage, void* ioParam) {
  if (inMessage == mSwitchMessage && mSwitchMessage != msg_Nothing && ioParam != nullptr) {
    const SInt32 panel = *static_cast<const SInt32*>(ioParam);
    // Values outside 1..65535 are dropped before narrowing; 65536, for example, would otherwise
    // wrap to 0.
    if (panel >= 1 && panel <= 0xFFFF) {
      SwitchToPanel(UInt16(panel));
    }
  }
}

void LMultiPanelView::FinishCreateSelf() {
  if (mListenToSuper) {
    // Only the nearest enclosing broadcaster is listened to.
    for (LView* view = GetSuperView(); view != nullptr; view = view->GetSuperView()) {
      if (auto* broadcaster = dynamic_cast<LBroadcaster*>(view)) {
        broadcaster->AddListener(this);
        break;
      }
    }
  }
  // With an initial panel of 0, no panel is built until a switch message arrives or a caller asks
  // for one.
  if (mInitialPanel > 0) {
    SwitchToPanel(mInitialPanel);
  }
}
