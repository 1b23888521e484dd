/*
 * Reads and edits the pop-up menu held by a Control Manager control, and fetches the MenuRef from
 * the LControlPane on every call instead of keeping it. Item numbers are 1-based. A call for an
 * item outside 1..CountMenuItems, or on a control with no menu, does nothing. The current item is
 * the control's value. SetMenuMinMax sets the control's maximum to the item count when the menu is
 * replaced; the item edits here leave the maximum as it is.
 */
#include "platform/ppgui/LMenuController.h"

#include "platform/hitoolbox/Controls.h"
#include "platform/ppgui/LControlImp.h"
#include "platform/ppgui/LControlPane.h"

LMenuController::LMenuController(LControlPane* inControl) : mMenuControl(inControl) {}

MenuRef LMenuController::GetMacMenuH() const { return GetControlPopupMenuHandle(mMenuControl->GetMacControl()); }

void LMenuController::SetMacMenuH(MenuRef inMenuH) {
  if (LControlImp* imp = mMenuControl->GetControlImp()) {
    // After the swap, the new menu's item count becomes the control's maximum and the control is
    // redrawn.
    imp->Quietly([&] { SetControlPopupMenuHandle(imp->GetMacControl(), inMenuH); });
    SetMenuMinMax();
  }
}

SInt16 LMenuController::GetCurrentMenuItem() const { return SInt16(mMenuControl->GetValue()); }

void LMenuController::SetCurrentMenuItem(SInt16 inItem) { mMenuControl->SetValue(inItem); }

SInt16 LMenuController::CountMenuItems() const {
  MenuRef menu = GetMacMenuH();
  return menu != nullptr ? SInt16(::CountMenuItems(menu)) : SInt16(0);
}

bool LMenuController::GetMenuItemText(SInt16 inItem, Str255 outText) const {
  // Cleared first, so a false return always leaves an empty Pascal string.
  outText[0] = 0;
  MenuRef menu = GetMacMenuH();
  if (menu == nullptr || inItem < 1 || inItem > CountMenuItems()) {
    return false;
  }
  ::GetMenuItemText(menu, MenuItemIndex(inItem), outText);
  return true;
}

void LMenuController::SetMenuItemText(SInt16 inItem, ConstStringPtr inText) {
  MenuRef menu = GetMacMenuH();
  if (menu == nullptr || inItem < 1 || inItem > CountMenuItems()) {
    return;
  }
  ::SetMenuItemText(menu, MenuItemIndex(inItem), inText);
  // The control shows only the current item's text, so it is redrawn only when that item changes.
  if (inItem == GetCurrentMenuItem()) {
    mMenuControl->Refresh();
  }
}

void LMenuController::AppendMenu(ConstStringPtr inItemText) {
  if (MenuRef menu = GetMacMenuH()) {
    AppendMenuItemText(menu, inItemText);
  }
}

void LMenuController::InsertMenuItem(ConstStringPtr inItemText, SInt16 inAfterItem) {
  if (MenuRef menu = GetMacMenuH()) {
    // A negative position inserts at the top, like 0.
    InsertMenuItemText(menu, inItemText, MenuItemIndex(inAfterItem < 0 ? 0 : inAfterItem));
  }
}

void LMenuController::DeleteMenuItem(SInt16 inItem) {
  MenuRef menu = GetMacMenuH();
  if (menu != nullptr && inItem >= 1 && inItem <= CountMenuItems()) {
    ::DeleteMenuItem(menu, MenuItemIndex(inItem));
  }
}

void LMenuController::DeleteAllMenuItems() {
  if (MenuRef menu = GetMacMenuH()) {
    // Deletes items 1 through the count that the menu itself reports at that moment.
    DeleteMenuItems(menu, 1, ::CountMenuItems(menu));
  }
}

void LMenuController::SetMenuMinMax() {
  mMenuControl->SetMaxValue(CountMenuItems());
  mMenuControl->Refresh();
}
