// A menu of the menu bar and the commands of its items. The command of an item is its
// Menu Manager command ID (set from the 'MENU' resource); an item without one, or with
// cmd_UseMenuItem, reports the synthetic command of its menu and item, so items that
// other code appends to the menu work as well.
#pragma once

#include "platform/hitoolbox/Menus.h"
#include "platform/powerplant/PPTypes.h"

class LMenu {
 public:
  // The 'MENU' resource; throws resNotFound when it is missing or damaged.
  explicit LMenu(ResIDT inMENUid);
  // An empty menu.
  LMenu(ResIDT inMENUid, ConstStringPtr inTitle);
  // Disposes of the Mac menu; a menu bar removes it first.
  ~LMenu();
  LMenu(const LMenu&) = delete;
  LMenu& operator=(const LMenu&) = delete;

  ResIDT GetMenuID() const { return mMENUid; }
  MenuRef GetMacMenuH() const { return mMacMenuH; }
  SInt16 CountItems() const;

  // The command of an item (cmd_Nothing for a separator or an item that does not exist).
  CommandT CommandFromIndex(SInt16 inIndex) const;
  // The first item with the command, or 0.
  SInt16 IndexFromCommand(CommandT inCommand) const;
  // From the item after ioIndex on, the next item with a command: true with its index
  // and command, false at the end.
  bool FindNextCommand(SInt16& ioIndex, CommandT& outCommand) const;
  void SetCommand(SInt16 inIndex, CommandT inCommand);

  // Inserts an item after inAfterItem (0: at the top; past the end: at the end).
  void InsertCommand(ConstStringPtr inItemText, CommandT inCommand, SInt16 inAfterItem);
  void RemoveCommand(CommandT inCommand);
  void RemoveItem(SInt16 inItemToRemove);

 private:
  ResIDT mMENUid;
  MenuRef mMacMenuH;
};
