// The menu side of a control with a menu (pop-up and bevel buttons): its items and the
// current item. The menu belongs to the control's Control Manager control.
#pragma once

#include "platform/hitoolbox/Menus.h"
#include "platform/powerplant/PPTypes.h"

class LControlPane;

class LMenuController {
 public:
  explicit LMenuController(LControlPane* inControl);
  virtual ~LMenuController() = default;
  LMenuController(const LMenuController&) = delete;
  LMenuController& operator=(const LMenuController&) = delete;

  MenuRef GetMacMenuH() const;
  // The control takes the menu and disposes of its old one.
  virtual void SetMacMenuH(MenuRef inMenuH);

  // The current item is the control's value unless a subclass says otherwise.
  virtual SInt16 GetCurrentMenuItem() const;
  virtual void SetCurrentMenuItem(SInt16 inItem);
  SInt16 CountMenuItems() const;

  // False (and an empty text) for an item that does not exist.
  bool GetMenuItemText(SInt16 inItem, Str255 outText) const;
  void SetMenuItemText(SInt16 inItem, ConstStringPtr inText);
  // Texts are taken literally; "-" makes a separator.
  void AppendMenu(ConstStringPtr inItemText);
  // After inAfterItem (0: at the top).
  void InsertMenuItem(ConstStringPtr inItemText, SInt16 inAfterItem);
  void DeleteMenuItem(SInt16 inItem);
  void DeleteAllMenuItems();
  // The control's maximum becomes the item count (its value stays within the range).
  virtual void SetMenuMinMax();

 protected:
  LControlPane* mMenuControl;
};
