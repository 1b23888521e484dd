// The application's menu bar: the menus of an 'MBAR' resource, installed in the Menu
// Manager's bar, which the host shows on every regular window. The newest menu bar is
// the current one. Before a menu opens (and before key equivalents are looked up) the
// current event dispatcher brings the items up to date with the target's command status.
#pragma once

#include <vector>

#include "platform/hitoolbox/Menus.h"
#include "platform/powerplant/PPTypes.h"

class LMenu;

class LMenuBar {
 public:
  // The menus of the 'MBAR' (none when it is missing). A damaged 'MBAR', or one naming
  // a missing menu, throws resNotFound.
  explicit LMenuBar(ResIDT inMBARid);
  // Takes the menus out of the bar and deletes them.
  virtual ~LMenuBar();
  LMenuBar(const LMenuBar&) = delete;
  LMenuBar& operator=(const LMenuBar&) = delete;

  static LMenuBar* GetCurrentMenuBar() { return sMenuBar; }

  const std::vector<LMenu*>& GetMenus() const { return mMenus; }
  LMenu* FetchMenu(ResIDT inMENUid) const;
  // Puts the menu in the bar before the menu with inBeforeID (0: at the end; hierMenu:
  // as a submenu); the menu bar owns it from then on.
  void InstallMenu(LMenu* inMenu, ResIDT inBeforeID);
  // Takes the menu out of the bar; the caller owns it again.
  void RemoveMenu(LMenu* inMenu);

  // The command of an item of a menu in the bar (synthetic when it has none);
  // cmd_Nothing when there is no such menu.
  CommandT FindCommand(ResIDT inMENUid, SInt16 inItem) const;
  // The menu and item with the command; false when no item has it.
  bool FindMenuItem(CommandT inCommand, ResIDT& outMENUid, LMenu*& outMenu, SInt16& outItem) const;

 private:
  static void MenuOpening(MenuRef inMenu, void* inRefCon);

  std::vector<LMenu*> mMenus;
  LMenuBar* mPrevious;
  static LMenuBar* sMenuBar;
};
