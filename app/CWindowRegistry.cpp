/*
 * Maps each kind to a CWindowHandle, so Find reads through the handle and answers null for a
 * window that went. Set and Close drop the slot, and DeleteSubCommanders clears a commander's
 * children by repeated scans.
 */
#include "app/CWindowRegistry.h"

#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LWindow.h"

LWindow* CWindowRegistry::Find(Kind inKind) const {
  const auto found = mWindows.find(inKind);
  return found != mWindows.end() ? found->second.Get() : nullptr;
}

void CWindowRegistry::Set(Kind inKind, LWindow* inWindow) {
  if (inWindow == nullptr) {
    mWindows.erase(inKind);
    return;
  }
  mWindows[inKind].Reset(inWindow);
}

void CWindowRegistry::Close(Kind inKind) {
  LWindow* window = Find(inKind);
  // The handle is dropped before the window is deleted, so the deletion never reaches a live slot.
  mWindows.erase(inKind);
  delete window;
}

void CWindowRegistry::DeleteSubCommanders(LCommander& inSuper, const LCommander* inSpared) {
  // Deleting one may delete or add others: the list is read anew after each.
  for (bool deleted = true; deleted;) {
    deleted = false;
    for (LCommander* sub : inSuper.GetSubCommanders()) {
      if (sub != inSpared) {
        delete sub;
        deleted = true;
        break;
      }
    }
  }
}
