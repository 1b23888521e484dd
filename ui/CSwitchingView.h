// A view that shows one of several views built from layouts ('PPob'), chosen by index
// from the list of layout IDs in the 'VLst' resource named by its user constant (a bare
// array of big-endian s16 IDs; indexes count from 1).
#pragma once

#include <memory>
#include <vector>

#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"

class CSwitchingView : public LView, public LCommander {
 public:
  CSwitchingView();
  explicit CSwitchingView(LStream* inStream);
  ~CSwitchingView() override;

  static CSwitchingView* CreateSwitchingViewStream(LStream* inStream);

  // 0 when the ID is not in the list.
  SInt32 ViewIDToIndex(SInt16 inViewID) const;
  bool IsValidViewIndex(SInt32 inIndex) const;
  // Builds the view of that index in place of the current one.
  virtual void SwitchToView(SInt32 inIndex);

  LView* GetCurrentView() const { return mCurrentView; }
  SInt16 GetCurrentViewID() const { return mCurrentViewID; }
  bool HasViewList() const { return mViewList != nullptr; }

 protected:
  // Hooks around a switch; they do nothing here.
  virtual void PrepareToShowView(SInt16 inViewID, LView* inView);
  virtual void PrepareToDeleteView(SInt16 inViewID, LView* inView);

 private:
  void InitSwitchingView();

  std::unique_ptr<std::vector<SInt16>> mViewList;
  LView* mCurrentView = nullptr;
  SInt16 mCurrentViewID = 0x7FFF;
};
