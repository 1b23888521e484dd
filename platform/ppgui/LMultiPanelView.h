// A view showing one of several panels, each a view built from its own layout ('PPob')
// inside it. Panels are made when first shown (or all at once); the others are hidden.
// It switches panels when it hears its switch message, whose parameter points at the
// panel number (SInt32): the value message of a pop-up, tabs or radio control. It can
// listen to the control view it lies in (a tabs control) by itself.
#pragma once

#include <vector>

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"

class LMultiPanelView : public LView, public LCommander, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("mpvw");

  LMultiPanelView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, const std::vector<ResIDT>& inPanelIDs,
                  UInt16 inInitialPanel, MessageT inSwitchMessage, Boolean inListenToSuper = false);
  // The pane and view records, then u16 panel count, that many s16 'PPob' IDs, u16 the
  // panel shown first (0: none), s32 the switch message and u8 listen to the
  // broadcasting view it lies in.
  explicit LMultiPanelView(LStream* inStream);

  UInt16 GetPanelCount() const { return UInt16(mPanelIDs.size()); }
  UInt16 GetCurrentIndex() const { return mCurrentIndex; }
  // Null before a panel was shown.
  LView* GetCurrentPanel() const;
  // The panel when it was made, else null.
  LView* GetPanel(UInt16 inIndex) const;
  MessageT GetSwitchMessage() const { return mSwitchMessage; }
  void SetSwitchMessage(MessageT inMessage) { mSwitchMessage = inMessage; }

  // Makes the panel (hidden) unless it exists; null for an index out of range.
  virtual LView* CreatePanel(UInt16 inIndex);
  void CreateAllPanels();
  // Hides the current panel and shows the other one.
  virtual void SwitchToPanel(UInt16 inIndex);

  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  // Makes and shows the panel.
  virtual void ShowPanel(UInt16 inIndex);
  void FinishCreateSelf() override;

  std::vector<ResIDT> mPanelIDs;
  std::vector<LView*> mPanels;
  UInt16 mCurrentIndex = 0;
  UInt16 mInitialPanel = 0;
  MessageT mSwitchMessage = msg_Nothing;
  Boolean mListenToSuper = false;
};
