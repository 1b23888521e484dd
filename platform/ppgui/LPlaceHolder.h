// A view that lends its frame to another pane for a while (an occupant), for instance
// to show a pane of one window inside another. The occupant goes back where it was
// when it is removed or when the place holder goes away.
#pragma once

#include "platform/ppgui/LView.h"

class LPlaceHolder : public LView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("plac");

  LPlaceHolder();
  // The view records, then the occupant alignment (s16, an icon alignment; kAlignNone
  // resizes the occupant to the frame).
  explicit LPlaceHolder(LStream* inStream);
  ~LPlaceHolder() override;

  // Puts inOccupant inside, aligned in the frame (-1: the stored alignment). A previous
  // occupant goes back first.
  void InstallOccupant(LPane* inOccupant, SInt16 inAlignment = -1);
  // Sends the occupant back; answers it (null when there was none).
  LPane* RemoveOccupant();
  LPane* GetOccupant() const { return mOccupant; }

  void RemoveSubPane(LPane* inSub) override;

 private:
  SInt16 mOccupantAlignment = 0;
  LPane* mOccupant = nullptr;
  LView* mOccupantSuperView = nullptr;
  SPoint32 mOccupantImageLocation{0, 0};  // in its own superview's image
  SDimension16 mOccupantSize{0, 0};
  bool mOccupantWasVisible = false;
};
