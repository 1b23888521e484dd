/*
 * Wraps one Menu Manager menu and maps its 1-based item numbers to commands and back.
 * CommandFromIndex is the only place a command is read; IndexFromCommand and FindNextCommand scan
 * the items through it, so a synthetic command found by a search matches what a lookup reports. An
 * item number outside 1..CountItems gives cmd_Nothing or makes the call do nothing.
 */
#include "platform/ppgui/LMenu.h"

#include <algorithm>

#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/PPCommands.h"

// A null result from GetMenu throws here, so the object is never built around a null menu and the
// destructor never sees one.
LMenu::LMenu(ResIDT inMENUid) : mMENUid(inMENUid), mMacMenuH(GetMenu(inMENUid)) {
  if (mMacMenuH == nullptr) {
    Throw_(resNotFound);
  }
}

LMenu::LMenu(ResIDT inMENUid, ConstStringPtr inTitle) : mMENUid(inMENUid), mMacMenuH(NewMenu(inMENUid, inTitle)) {
  ThrowIfNil_(mMacMenuH);
}

LMenu::~LMenu() { DisposeMenu(mMacMenuH); }

SInt16 LMenu::CountItems() const { return SInt16(CountMenuItems(mMacMenuH)); }

CommandT LMenu::CommandFromIndex(SInt16 inIndex) const {
  // A separator never has a command, even if a command ID was set on it.
  if (inIndex < 1 || inIndex > CountItems() || IsMenuItemSeparator(mMacMenuH, MenuItemIndex(inIndex))) {
    return cmd_Nothing;
  }
  MenuCommand command = 0;
  GetMenuItemCommandID(mMacMenuH, MenuItemIndex(inIndex), &command);
  const CommandT value = CommandT(SInt32(command));
  // An item with no command ID, or one marked cmd_UseMenuItem, gets a command built from this
  // menu's ID and the item number, so items added while the program runs still have a command.
  if (value == cmd_Nothing || value == cmd_UseMenuItem) {
    return LCommander::SyntheticCommandFor(mMENUid, inIndex);
  }
  return value;
}

SInt16 LMenu::IndexFromCommand(CommandT inCommand) const {
  const SInt16 count = CountItems();
  // Scans from the top, so the first of several items sharing a command wins; each step calls
  // CommandFromIndex, so synthetic commands are found too.
  for (SInt16 i = 1; i <= count; ++i) {
    if (CommandFromIndex(i) == inCommand) {
      return i;
    }
  }
  return 0;
}

bool LMenu::FindNextCommand(SInt16& ioIndex, CommandT& outCommand) const {
  const SInt16 count = CountItems();
  // A negative ioIndex starts at item 1, like 0. With ioIndex 3, separators at items 4 and 5 and a
  // command at item 6, the result is true and ioIndex becomes 6; on false ioIndex is left
  // unchanged.
  for (SInt16 i = SInt16(std::max<SInt16>(ioIndex, 0) + 1); i <= count; ++i) {
    const CommandT command = CommandFromIndex(i);
    if (command != cmd_Nothing) {
      ioIndex = i;
      outCommand = command;
      return true;
    }
  }
  return false;
}

void LMenu::SetCommand(SInt16 inIndex, CommandT inCommand) {
  if (inIndex >= 1 && inIndex <= CountItems()) {
    SetMenuItemCommandID(mMacMenuH, MenuItemIndex(inIndex), MenuCommand(SInt32(inCommand)));
  }
}

void LMenu::InsertCommand(ConstStringPtr inItemText, CommandT inCommand, SInt16 inAfterItem) {
  // With 5 items, 9 inserts after item 5 and -2 inserts at the top; the new item then sits at
  // after + 1, which is where its command ID is set.
  const SInt16 after = std::clamp<SInt16>(inAfterItem, 0, CountItems());
  InsertMenuItemText(mMacMenuH, inItemText, MenuItemIndex(after));
  SetMenuItemCommandID(mMacMenuH, MenuItemIndex(after + 1), MenuCommand(SInt32(inCommand)));
}

void LMenu::RemoveCommand(CommandT inCommand) {
  if (SInt16 index = IndexFromCommand(inCommand); index > 0) {
    RemoveItem(index);
  }
}

void LMenu::RemoveItem(SInt16 inItemToRemove) {
  if (inItemToRemove >= 1 && inItemToRemove <= CountItems()) {
    DeleteMenuItem(mMacMenuH, MenuItemIndex(inItemToRemove));
  }
}
