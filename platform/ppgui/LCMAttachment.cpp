/*
 * Turns a contextual click on the host into a menu command. ExecuteSelf checks the event, builds a
 * temporary menu through the PopulateMenu hook, pops it up and maps the chosen item back to a
 * command through its command ID. It then passes the command to FindCommandTarget's commander.
 * Ordinary clicks pass through to the host.
 */
#include "platform/ppgui/LCMAttachment.h"

#include <algorithm>

#include "platform/hitoolbox/PopUpMenus.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UCMMUtils.h"

namespace {

constexpr MenuID kContextualMenuID = 32767;

}  // namespace

LCMAttachment::LCMAttachment() : LAttachment(msg_Click, true) {}

LCMAttachment::LCMAttachment(LCommander* inTarget, MessageT inMessage)
    : LAttachment(inMessage, true), mCommandTarget(inTarget) {}

LCMAttachment::LCMAttachment(LStream* inStream) : LAttachment(inStream) {}

void LCMAttachment::AddCommand(MenuRef inMenu, CommandT inCommand, ConstStringPtr inText, SInt16 inAfterItem,
                               Boolean) {
  if (inMenu == nullptr || inText == nullptr) {
    return;
  }
  const UInt16 count = CountMenuItems(inMenu);
  // Out-of-range positions are clamped: with 3 items, inAfterItem 10 becomes 3 and the item lands
  // at 4; a negative one becomes 0 and the item goes first.
  const MenuItemIndex after = MenuItemIndex(std::clamp<SInt32>(inAfterItem, 0, count));
  InsertMenuItemText(inMenu, inText, after);
  // The command is stored through SInt32 as the item's command ID, so CommandOfItem casts back and
  // a negative command keeps its value.
  SetMenuItemCommandID(inMenu, MenuItemIndex(after + 1), MenuCommand(UInt32(SInt32(inCommand))));
}

CommandT LCMAttachment::CommandOfItem(MenuRef inMenu, MenuItemIndex inItem) {
  MenuCommand command = 0;
  if (inMenu == nullptr || GetMenuItemCommandID(inMenu, inItem, &command) != noErr) {
    return cmd_Nothing;
  }
  return CommandT(SInt32(command));
}

// Order: the set target, then the host if it is a commander, then the current target.
LCommander* LCMAttachment::FindCommandTarget() const {
  if (mCommandTarget != nullptr) {
    return mCommandTarget;
  }
  if (auto* commander = dynamic_cast<LCommander*>(GetOwnerHost())) {
    return commander;
  }
  return LCommander::GetTarget();
}

void LCMAttachment::ExecuteSelf(MessageT inMessage, void* ioParam) {
  const EventRecord* event = nullptr;
  // msg_Click carries an SMouseDownEvent; msg_Event carries the EventRecord itself.
  if (inMessage == msg_Click && ioParam != nullptr) {
    event = &static_cast<const SMouseDownEvent*>(ioParam)->macEvent;
  } else if (inMessage == msg_Event && ioParam != nullptr) {
    event = static_cast<const EventRecord*>(ioParam);
  }
  if (event == nullptr || !IsShowContextualMenuClick(event)) {
    SetExecuteHost(true);
    return;
  }
  SetExecuteHost(false);
  // The event is copied so the hooks get a stable record even if ioParam's storage changes.
  const EventRecord macEvent = *event;
  MenuRef menu = NewMenu(kContextualMenuID, reinterpret_cast<ConstStringPtr>("\0"));
  PreCMSelect(macEvent);
  PopulateMenu(menu);
  UCMMUtils::StripFirstDivider(menu);
  UCMMUtils::StripLastDivider(menu);
  UInt32 selection = kCMNothingSelected;
  MenuID menuID = 0;
  MenuItemIndex item = 0;
  CommandT command = cmd_Nothing;
  // A menu left empty after the dividers are stripped is never shown.
  if (CountMenuItems(menu) > 0 &&
      ContextualMenuSelect(menu, macEvent.where, false, kCMHelpItemNoHelp, nullptr, nullptr, &selection, &menuID,
                           &item) == noErr &&
      selection == kCMMenuItemSelected) {
    command = CommandOfItem(menu, item);
  }
  // The menu is gone and PostCMSelect has run before the command is dispatched, and the target is
  // looked up only then.
  DisposeMenu(menu);
  PostCMSelect(macEvent);
  if (command != cmd_Nothing) {
    if (LCommander* target = FindCommandTarget()) {
      target->ProcessCommand(command, nullptr);
    }
  }
}
