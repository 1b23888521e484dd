/*
 * Passes every construction form straight to the window and adds placement handling. The
 * destructor saves the position under the pane ID, and FinishCreateSelf restores it and then
 * deletes the saved record.
 */
#include "ui/PersistentWindow.h"

#include "foundation/StResourceFile.h"
#include "platform/powerplant/LFile.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "ui/UWindowState.h"

CPersistentWindow::CPersistentWindow() = default;

CPersistentWindow::CPersistentWindow(const SWindowInfo& inWindowInfo) : LWindow(inWindowInfo) {}

CPersistentWindow::CPersistentWindow(ResIDT inPPobID, UInt32 inAttributes, LCommander* inSuperCommander)
    : LWindow(inPPobID, inAttributes, inSuperCommander) {}

CPersistentWindow::CPersistentWindow(LCommander* inSuperCommander, const Rect& inGlobalBounds, ConstStringPtr inTitle,
                                     SInt16 inProcID, UInt32 inAttributes, WindowRef inBehind)
    : LWindow(inSuperCommander, inGlobalBounds, inTitle, inProcID, inAttributes, inBehind) {}

CPersistentWindow::CPersistentWindow(LStream* inStream) : LWindow(inStream) {}

CPersistentWindow::~CPersistentWindow() {
  UWindowState::SaveWindowPosition(this, UWindowState::GetPreferencesFile(), short(GetPaneID()));
}

void CPersistentWindow::FinishCreateSelf() {
  LFile* prefs = UWindowState::GetPreferencesFile();
  const short id = short(GetPaneID());
  // A non-zero result returns at once and leaves the record in place.
  if (UWindowState::RestoreWindowPosition(this, prefs, id) != 0) return;
  // Used (or refused as off the desktop): the record is consumed.
  try {
    // Errors from opening the fork or removing the record are swallowed, so the window still
    // finishes.
    StResourceFork fork(prefs, 0);
    if (Handle resource = Get1Resource(UWindowState::kResType, id)) {
      // After RemoveResource the handle is no longer a resource, so it is disposed like any other
      // handle.
      RemoveResource(resource);
      DisposeHandle(resource);
    }
  } catch (...) {
  }
}
