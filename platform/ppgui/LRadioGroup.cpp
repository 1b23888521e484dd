/*
 * Keeps one radio button on among those it holds. Each held button has this group as a listener. A
 * msg_ControlClicked from a button that is on makes it current and turns the previous one off. As
 * an attachment, the group also answers msg_JoinRadioGroup, which JoinGroupsAbove sends up the
 * view chain, and adds any button whose pane ID it names.
 */
#include "platform/ppgui/LRadioGroup.h"

#include <algorithm>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LView.h"

namespace {

// Sent to the attachments of the views above a finished radio button.
constexpr MessageT msg_JoinRadioGroup = FOUR_CHAR_CODE("rgjn");

}  // namespace

LRadioGroup::LRadioGroup() : LAttachment(msg_AnyMessage, true) {}

LRadioGroup::LRadioGroup(LStream* inStream) : LAttachment(inStream) {
  UInt16 count = 0;
  *inStream >> count;
  for (UInt16 i = 0; i < count; ++i) {
    PaneIDT id = 0;
    *inStream >> id;
    mRadioIDs.push_back(id);
  }
  // Whatever the stream held, the attachment takes any message, so msg_JoinRadioGroup reaches
  // ExecuteSelf.
  mMessage = msg_AnyMessage;
}

bool LRadioGroup::Holds(const LControl* inRadio) const {
  // A button that went away has left this listener.
  return inRadio != nullptr && HasBroadcaster(inRadio);
}

void LRadioGroup::AddRadio(LControl* inRadio) {
  ThrowIfNil_(inRadio);
  // Adding the same button again adds no second listener, but an on button still becomes current.
  if (!Holds(inRadio)) {
    inRadio->AddListener(this);
    mRadios.push_back(inRadio);
  }
  if (inRadio->GetValue() == 1) {
    ListenToMessage(msg_ControlClicked, inRadio);
  }
}

LControl* LRadioGroup::GetCurrentRadio() const { return Holds(mCurrent) ? mCurrent : nullptr; }

PaneIDT LRadioGroup::GetCurrentRadioID() const {
  LControl* current = GetCurrentRadio();
  return current != nullptr ? current->GetPaneID() : PaneIDT(0);
}

void LRadioGroup::ListenToMessage(MessageT inMessage, void* ioParam) {
  if (inMessage != msg_ControlClicked) {
    return;
  }
  auto* radio = static_cast<LControl*>(ioParam);
  if (!Holds(radio) || radio->GetValue() != 1) {
    return;
  }
  LControl* previous = GetCurrentRadio();
  mCurrent = radio;
  // Clicking the button that is already current leaves it on.
  if (previous != nullptr && previous != radio) {
    previous->SetValue(0);
  }
}

void LRadioGroup::ExecuteSelf(MessageT inMessage, void* ioParam) {
  if (inMessage != msg_JoinRadioGroup) {
    return;
  }
  auto* radio = static_cast<LControl*>(ioParam);
  if (std::find(mRadioIDs.begin(), mRadioIDs.end(), radio->GetPaneID()) != mRadioIDs.end()) {
    AddRadio(radio);
  }
}

void LRadioGroup::JoinGroupsAbove(LControl* inRadio) {
  // Every view up to the top is asked, so a button can join groups at more than one level.
  for (LView* view = inRadio->GetSuperView(); view != nullptr; view = view->GetSuperView()) {
    view->ExecuteAttachments(msg_JoinRadioGroup, inRadio);
  }
}
