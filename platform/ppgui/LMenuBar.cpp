/*
 * Builds the menu bar from an 'MBAR' resource and owns its LMenu objects. The bars form a stack
 * through sMenuBar and each bar's mPrevious. A new bar clears the Menu Manager bar and becomes
 * current. Deleting the current bar makes the previous one current again and removes the opening
 * hook once no bar is left. The hook asks the current event dispatcher to update the menus, and
 * the lookups map commands to items by asking each LMenu.
 */
#include "platform/ppgui/LMenuBar.h"

#include <algorithm>

#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

LMenuBar* LMenuBar::sMenuBar = nullptr;

LMenuBar::LMenuBar(ResIDT inMBARid) : mPrevious(sMenuBar) {
  ClearMenuBar();
  if (Handle list = GetResource(FOUR_CHAR_CODE("MBAR"), inMBARid)) {
    const Size size = GetHandleSize(list);
    const auto* bytes = reinterpret_cast<const UInt8*>(*list);
    // The resource is a big-endian 16-bit count followed by that many 16-bit menu IDs. A count of
    // 3 needs exactly 8 bytes; any other size is rejected, and so is a resource under 2 bytes,
    // whose count is set to -1.
    const Size count = size >= 2 ? (Size(bytes[0]) << 8 | bytes[1]) : -1;
    if (count < 0 || size != 2 + 2 * count) {
      ReleaseResource(list);
      Throw_(resNotFound);
    }
    // The IDs are copied out so the resource can be released before the menus are built.
    std::vector<ResIDT> ids;
    for (Size i = 0; i < count; ++i) {
      ids.push_back(ResIDT((UInt16(bytes[2 + 2 * i]) << 8) | bytes[3 + 2 * i]));
    }
    ReleaseResource(list);
    try {
      for (ResIDT id : ids) {
        // InstallMenu takes ownership; a missing 'MENU' makes the LMenu constructor throw, and
        // that lands in the catch below.
        InstallMenu(new LMenu(id), 0);
      }
    } catch (...) {
      // A constructor that throws never runs the destructor, so the menus installed so far are
      // taken out of the bar and deleted here, before sMenuBar points at this bar.
      for (LMenu* menu : mMenus) {
        DeleteMenu(menu->GetMenuID());
        delete menu;
      }
      throw;
    }
  }
  sMenuBar = this;
  hitoolbox::SetMenuOpeningHook(&MenuOpening, nullptr);
  InvalMenuBar();
}

LMenuBar::~LMenuBar() {
  for (LMenu* menu : mMenus) {
    DeleteMenu(menu->GetMenuID());
    delete menu;
  }
  // Only the current bar hands sMenuBar back to its predecessor; deleting a bar that is not
  // current leaves sMenuBar as it is.
  if (sMenuBar == this) {
    sMenuBar = mPrevious;
    if (sMenuBar == nullptr) {
      hitoolbox::SetMenuOpeningHook(nullptr, nullptr);
    }
  }
  InvalMenuBar();
}

void LMenuBar::MenuOpening(MenuRef, void*) {
  if (LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher()) {
    dispatcher->UpdateMenus();
  }
}

LMenu* LMenuBar::FetchMenu(ResIDT inMENUid) const {
  for (LMenu* menu : mMenus) {
    if (menu->GetMenuID() == inMENUid) {
      return menu;
    }
  }
  return nullptr;
}

void LMenuBar::InstallMenu(LMenu* inMenu, ResIDT inBeforeID) {
  // A null menu, or one that is already installed, is ignored, so the bar never holds the same
  // menu twice.
  if (inMenu == nullptr || std::find(mMenus.begin(), mMenus.end(), inMenu) != mMenus.end()) {
    return;
  }
  InsertMenu(inMenu->GetMacMenuH(), inBeforeID);
  mMenus.push_back(inMenu);
  InvalMenuBar();
}

void LMenuBar::RemoveMenu(LMenu* inMenu) {
  auto it = std::find(mMenus.begin(), mMenus.end(), inMenu);
  if (it == mMenus.end()) {
    return;
  }
  // The LMenu is not deleted, because ownership goes back to the caller.
  DeleteMenu(inMenu->GetMenuID());
  mMenus.erase(it);
  InvalMenuBar();
}

CommandT LMenuBar::FindCommand(ResIDT inMENUid, SInt16 inItem) const {
  LMenu* menu = FetchMenu(inMENUid);
  return menu != nullptr ? menu->CommandFromIndex(inItem) : cmd_Nothing;
}

bool LMenuBar::FindMenuItem(CommandT inCommand, ResIDT& outMENUid, LMenu*& outMenu, SInt16& outItem) const {
  for (LMenu* menu : mMenus) {
    // Menus are searched in installation order, so the first menu that holds the command wins.
    if (SInt16 item = menu->IndexFromCommand(inCommand); item > 0) {
      outMENUid = menu->GetMenuID();
      outMenu = menu;
      outItem = item;
      return true;
    }
  }
  return false;
}
