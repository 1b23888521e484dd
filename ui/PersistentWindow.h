// A window that remembers its placement in the preferences file (UWindowState, with the
// window's pane ID as the resource ID): it takes it back when it is finished, consuming
// the saved record, and writes it again when it is destroyed.
#pragma once

#include "platform/ppgui/LWindow.h"

class CPersistentWindow : public LWindow {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PrsW");

  CPersistentWindow();
  explicit CPersistentWindow(const SWindowInfo& inWindowInfo);
  CPersistentWindow(ResIDT inPPobID, UInt32 inAttributes, LCommander* inSuperCommander);
  CPersistentWindow(LCommander* inSuperCommander, const Rect& inGlobalBounds, ConstStringPtr inTitle, SInt16 inProcID,
                    UInt32 inAttributes, WindowRef inBehind);
  explicit CPersistentWindow(LStream* inStream);
  ~CPersistentWindow() override;

 protected:
  // Subclasses that override it call it from theirs.
  void FinishCreateSelf() override;
};
