/*
 * Builds views from 'PPob' layout resources and connects listeners to the panes named in 'RidL'
 * resources. A build observer is installed once and chained in front of any observer already
 * present. While an object's nested objects are read, it makes that object the default superview
 * and commander, and afterwards restores the earlier defaults from a stack. CreateView sets the
 * caller's superview and commander as defaults around the read, checks that the top object is a
 * view and finishes its creation. The UReanimator layout calls at the end forward here.
 */
#include "platform/ppgui/UViewReanimator.h"

#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/StResource.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// Wraps the observer that was installed before it and passes each notification on to it after
// doing its own work.
class PaneBuildObserver : public UReanimator::BuildObserver {
 public:
  explicit PaneBuildObserver(UReanimator::BuildObserver* inNext) : mNext(inNext) {}

  void ObjectCreated(const URegistrar::CreatedObject& inObject) override {
    if (mNext != nullptr) {
      mNext->ObjectCreated(inObject);
    }
  }

  void BeginSubObjects(const URegistrar::CreatedObject& inParent) override {
    // Begin and End calls nest like the objects, so this stack holds one entry per open parent,
    // and EndSubObjects restores the defaults of the enclosing level.
    mSaved.push_back(Saved{LPane::GetDefaultView(), LCommander::GetDefaultCommander()});
    if (inParent.attachable != nullptr) {
      // An object that is both a view and a commander becomes both defaults.
      if (auto* view = dynamic_cast<LView*>(inParent.attachable)) {
        LPane::SetDefaultView(view);
      }
      if (auto* commander = dynamic_cast<LCommander*>(inParent.attachable)) {
        LCommander::SetDefaultCommander(commander);
      }
    }
    if (mNext != nullptr) {
      mNext->BeginSubObjects(inParent);
    }
  }

  void EndSubObjects(const URegistrar::CreatedObject& inParent) override {
    // An End without a matching Begin restores nothing but is still passed on.
    if (!mSaved.empty()) {
      LPane::SetDefaultView(mSaved.back().view);
      LCommander::SetDefaultCommander(mSaved.back().commander);
      mSaved.pop_back();
    }
    if (mNext != nullptr) {
      mNext->EndSubObjects(inParent);
    }
  }

 private:
  struct Saved {
    LView* view;
    LCommander* commander;
  };
  UReanimator::BuildObserver* mNext;
  std::vector<Saved> mSaved;
};

// Sets the defaults for a scope.
class StBuildDefaults {
 public:
  // Saves the current defaults before replacing them; the destructor puts them back even when
  // reading throws.
  StBuildDefaults(LView* inView, LCommander* inCommander)
      : mView(LPane::GetDefaultView()), mCommander(LCommander::GetDefaultCommander()) {
    LPane::SetDefaultView(inView);
    LCommander::SetDefaultCommander(inCommander);
  }
  ~StBuildDefaults() {
    LPane::SetDefaultView(mView);
    LCommander::SetDefaultCommander(mCommander);
  }
  StBuildDefaults(const StBuildDefaults&) = delete;
  StBuildDefaults& operator=(const StBuildDefaults&) = delete;

 private:
  LView* mView;
  LCommander* mCommander;
};

void LinkListener(LListener* inListener, LView* inContainer, ResIDT inRidlID) {
  ThrowIfNil_(inListener);
  ThrowIfNil_(inContainer);
  // An error reading the list is thrown before any listener is added.
  for (PaneIDT id : UViewReanimator::ReadPaneIDList(inRidlID)) {
    auto* broadcaster = dynamic_cast<LBroadcaster*>(inContainer->FindPaneByID(id));
    if (broadcaster == nullptr) {
      SignalString_("no broadcasting pane with an ID of the list");
      continue;
    }
    broadcaster->AddListener(inListener);
  }
}

}  // namespace

void UViewReanimator::InstallBuildObserver() {
  static PaneBuildObserver* sObserver = nullptr;
  if (sObserver == nullptr) {
    // The observer taken out here becomes the next in the chain, so it keeps receiving
    // notifications; the static makes later calls do nothing.
    UReanimator::BuildObserver* previous = UReanimator::SetBuildObserver(nullptr);
    sObserver = new PaneBuildObserver(previous);
    UReanimator::SetBuildObserver(sObserver);
  }
}

LView* UViewReanimator::CreateView(ResIDT inViewID, LView* inSuperView, LCommander* inSuperCommander) {
  InstallBuildObserver();
  URegistrar::CreatedObject created;
  {
    StBuildDefaults defaults(inSuperView, inSuperCommander);
    created = UReanimator::ReadObjectsInfo(FOUR_CHAR_CODE("PPob"), inViewID);
  }
  auto* view = dynamic_cast<LView*>(created.attachable);
  if (view == nullptr) {
    // When the first object is not a view, it is released through its own destroy function.
    if (created.object != nullptr && created.destroy != nullptr) {
      created.destroy(created.object);
    }
    Throw_(err_BadStreamData);
  }
  try {
    view->FinishCreate();
  } catch (...) {
    // A view whose FinishCreate throws is deleted before the exception goes on, so the caller
    // never receives a half-made view.
    delete view;
    throw;
  }
  return view;
}

std::vector<PaneIDT> UViewReanimator::ReadPaneIDList(ResIDT inRidlID) {
  StResource list(FOUR_CHAR_CODE("RidL"), inRidlID);
  const Size size = GetHandleSize(list);
  const auto* bytes = reinterpret_cast<const UInt8*>(*list.Get());
  if (size < 2) {
    Throw_(err_BadStreamData);
  }
  const Size count = (Size(bytes[0]) << 8) | bytes[1];
  // Each ID takes 4 bytes after the 2-byte count: a count of 3 needs exactly 14 bytes, and both
  // shorter and longer lists are rejected.
  if (size != 2 + 4 * count) {
    Throw_(err_BadStreamData);
  }
  std::vector<PaneIDT> ids;
  for (Size i = 0; i < count; ++i) {
    const UInt8* p = bytes + 2 + 4 * i;
    // Big-endian: the bytes 00 00 01 02 give the ID 258.
    ids.push_back(PaneIDT((UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3])));
  }
  return ids;
}

void UViewReanimator::LinkListenerToControls(LListener* inListener, LView* inContainer, ResIDT inRidlID) {
  LinkListener(inListener, inContainer, inRidlID);
}

void UViewReanimator::LinkListenerToBroadcasters(LListener* inListener, LView* inContainer, ResIDT inRidlID) {
  LinkListener(inListener, inContainer, inRidlID);
}

// The layout calls of UReanimator, which platform_powerplant declares without the
// interface classes.
LView* UReanimator::CreateView(ResIDT inViewID, LView* inSuperView, LCommander* inSuperCommander) {
  return UViewReanimator::CreateView(inViewID, inSuperView, inSuperCommander);
}

void UReanimator::LinkListenerToControls(LListener* inListener, LView* inContainer, ResIDT inRidlID) {
  UViewReanimator::LinkListenerToControls(inListener, inContainer, inRidlID);
}

void UReanimator::LinkListenerToBroadcasters(LListener* inListener, LView* inContainer, ResIDT inRidlID) {
  UViewReanimator::LinkListenerToBroadcasters(inListener, inContainer, inRidlID);
}
