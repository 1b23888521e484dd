// A dialog box whose default and cancel buttons are the toolkit's own push buttons
// (CPushButton): the default button shows its ring, and moving the default to another
// button takes the ring from the old one first. Class ID 'AGAD'.
#pragma once

#include "platform/ppgui/LDialogBox.h"

class CAGADialogBox : public LDialogBox {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("AGAD");

  CAGADialogBox() = default;
  explicit CAGADialogBox(const SWindowInfo& inWindowInfo) : LDialogBox(inWindowInfo) {}
  CAGADialogBox(ResIDT inPPobID, UInt32 inAttributes, LCommander* inSuperCommander)
      : LDialogBox(inPPobID, inAttributes, inSuperCommander) {}
  explicit CAGADialogBox(LStream* inStream) : LDialogBox(inStream) {}
  ~CAGADialogBox() override;

  static CAGADialogBox* CreateAGADialogBoxStream(LStream* inStream);

  void SetDefaultButton(PaneIDT inButtonID) override;
  void SetCancelButton(PaneIDT inButtonID) override;

 protected:
  void FinishCreateSelf() override;
};
