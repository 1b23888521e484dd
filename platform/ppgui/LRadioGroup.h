// Keeps at most one of its radio buttons on: when one turns on (msg_ControlClicked), the
// one that was on turns off. From a layout it is an attachment of a view, naming its
// buttons by pane ID; they join it when their layout is finished.
#pragma once

#include <vector>

#include "platform/powerplant/LAttachment.h"
#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LControl.h"

class LRadioGroup : public LAttachment, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("rdgp");

  LRadioGroup();
  // The attachment record, then u16 count and that many s32 pane IDs.
  explicit LRadioGroup(LStream* inStream);

  // The button joins; when it is on, it becomes the current one (turning the current
  // one off).
  void AddRadio(LControl* inRadio);
  LControl* GetCurrentRadio() const;
  PaneIDT GetCurrentRadioID() const;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  // A radio button finished: it joins the groups attached to the views above it that
  // name its pane ID.
  static void JoinGroupsAbove(LControl* inRadio);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

 private:
  bool Holds(const LControl* inRadio) const;

  std::vector<PaneIDT> mRadioIDs;
  std::vector<LControl*> mRadios;
  LControl* mCurrent = nullptr;
};
