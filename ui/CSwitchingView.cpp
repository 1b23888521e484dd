/*
 * Reads the 'VLst' list of layout IDs once at construction. SwitchToView then builds the chosen
 * layout inside this view, calls the delete hook and deletes the previous view, and finally calls
 * the show hook and shows the new one. Without a list, every lookup signals and returns an empty
 * result.
 */
#include "ui/CSwitchingView.h"

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {
log4cpp::Category* gSwitchingViewLog = &log4cpp::Category::getInstance("CSwitchingView");
}  // namespace

CSwitchingView::CSwitchingView() { InitSwitchingView(); }

CSwitchingView::CSwitchingView(LStream* inStream) : LView(inStream) { InitSwitchingView(); }

CSwitchingView::~CSwitchingView() = default;

CSwitchingView* CSwitchingView::CreateSwitchingViewStream(LStream* inStream) {
  return new CSwitchingView(inStream);
}

void CSwitchingView::InitSwitchingView() {
  Handle theViewListH = nullptr;
  try {
    // The resource ID is the pane's user constant. A missing resource throws into the catch below,
    // which leaves mViewList null.
    theViewListH = GetResource(FOUR_CHAR_CODE("VLst"), ResIDT(GetUserCon()));
    ThrowIfNull_(theViewListH);
    // Once detached, the handle belongs to this code and is disposed below whether or not parsing
    // succeeded.
    DetachResource(theViewListH);
    const Size size = GetHandleSize(theViewListH);
    auto theViewList = std::make_unique<std::vector<SInt16>>();
    const auto* bytes = reinterpret_cast<const UInt8*>(*theViewListH);
    // Two bytes per ID, high byte first, and a trailing odd byte is ignored. Example: bytes 01 F4
    // give 500.
    for (Size i = 0; i + 1 < size; i += 2) theViewList->push_back(SInt16((bytes[i] << 8) | bytes[i + 1]));
    // An empty list is also treated as a failure, so mViewList stays null.
    if (theViewList->empty()) ThrowCode_(FOUR_CHAR_CODE("asrt"));
    mViewList = std::move(theViewList);
  } catch (const LException& e) {
    gSwitchingViewLog->error("InitSwitchingView: no view list (%ld)", long(e.GetErrorCode()));
  }
  if (theViewListH != nullptr) DisposeHandle(theViewListH);
}

SInt32 CSwitchingView::ViewIDToIndex(SInt16 inViewID) const {
  if (mViewList == nullptr) {
    SignalText_("!(mViewList != 0)");
    return 0;
  }
  for (size_t i = 0; i < mViewList->size(); ++i) {
    // Indexes count from 1, so the first ID in the list gives 1.
    if ((*mViewList)[i] == inViewID) return SInt32(i + 1);
  }
  return 0;
}

bool CSwitchingView::IsValidViewIndex(SInt32 inIndex) const {
  if (mViewList == nullptr) {
    SignalText_("!(mViewList != 0)");
    return false;
  }
  return inIndex >= 1 && size_t(inIndex) <= mViewList->size();
}

void CSwitchingView::SwitchToView(SInt32 inIndex) {
  if (mViewList == nullptr) {
    SignalText_("!(mViewList != 0)");
    return;
  }
  if (inIndex < 1 || size_t(inIndex) > mViewList->size()) return;
  const SInt16 viewID = (*mViewList)[size_t(inIndex - 1)];
  // Asking for the view already shown does nothing, not even the command-status update.
  if (viewID == mCurrentViewID) return;

  // When this view or one of its subcommanders is on duty, the target moves to this view before
  // the old view is deleted.
  if (IsOnDuty()) SwitchTarget(this);
  LView* view = nullptr;
  try {
    view = UReanimator::CreateView(viewID, this, this);
  } catch (const LException& e) {
    gSwitchingViewLog->error("SwitchToView: layout %d not built (%ld)", int(viewID), long(e.GetErrorCode()));
  }
  // If building failed, the old view stays and mCurrentViewID is unchanged; only the command
  // status is updated.
  if (view != nullptr) {
    if (mCurrentView != nullptr) {
      PrepareToDeleteView(mCurrentViewID, mCurrentView);
      delete mCurrentView;
      mCurrentView = nullptr;
    }
    Rect frame;
    // Erases the frame so nothing of the old view remains before the new one draws.
    if (FocusExposed(false) && CalcLocalFrameRect(frame)) {
      ApplyForeAndBackColors();
      EraseRect(&frame);
    }
    mCurrentView = view;
    mCurrentViewID = viewID;
    PrepareToShowView(viewID, view);
    view->Show();
  }
  SetUpdateCommandStatus(true);
}

void CSwitchingView::PrepareToShowView(SInt16, LView*) {}

void CSwitchingView::PrepareToDeleteView(SInt16, LView*) {}
