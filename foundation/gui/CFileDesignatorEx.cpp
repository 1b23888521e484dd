/*
 * Runs the Navigation Services save dialog for the file designator. AskDesignateFile puts the
 * proposed name and start location into the stored options, deactivates the desktop around
 * NavPutFile and reports the reply's validity. NavEventProc, the dialog's callback, restores the
 * remembered kind at start, forwards update and activate events to the current dispatcher and
 * records each kind picked in the popup in the static s_PopupItemSelected, which outlives the
 * dialog.
 */
#include "foundation/gui/CFileDesignatorEx.h"

#include <cstring>

#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/UDesktop.h"

// Zero-initialised, so menuItemName[0] is 0 until the first pick.
NavMenuItemSpec CFileDesignatorEx::s_PopupItemSelected;

bool CFileDesignatorEx::AskDesignateFile(ConstStringPtr inDefaultName) {
  mNavReply.SetDefaultValues();
  // Cleared first so a null default name leaves the field empty rather than keeping an earlier
  // call's name.
  mNavOptions.savedFileName[0] = 0;
  // Copies the length byte plus that many bytes: a three-character name copies 4.
  if (inDefaultName != nullptr) std::memcpy(mNavOptions.savedFileName, inDefaultName, size_t(inDefaultName[0]) + 1);
  AEDesc* location = nullptr;
  if (mDefaultLocation.descriptorType != typeNull) {
    location = &mDefaultLocation;
    // The flag is only ever set here, so it stays on the stored options for later calls.
    if (mSelectDefault) mNavOptions.dialogOptionFlags |= kNavSelectDefaultLocation;
  }
  UDesktop::Deactivate();
  const OSErr err =
      NavPutFile(location, mNavReply, &mNavOptions, &NavEventProc, mFileType, mFileCreator, nullptr);
  UDesktop::Activate();
  // A cancel is not thrown; the result is then taken from validRecord.
  if (err != noErr && err != userCanceledErr) Throw_(err);
  return mNavReply.Get().validRecord;
}

void CFileDesignatorEx::NavEventProc(NavEventCallbackMessage inSelector, NavCBRecPtr ioParams, void*) {
  if (ioParams == nullptr) return;
  switch (inSelector) {
    case kNavCBStart:
      if (s_PopupItemSelected.menuItemName[0] != 0) {
        NavCustomControl(ioParams->context, kNavCtlSelectCustomType, &s_PopupItemSelected);
      }
      break;
    case kNavCBEvent: {
      // Windows behind the dialog still get their update and activate events.
      const EventRecord* event = ioParams->eventData.eventDataParms.event;
      LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher();
      if (event != nullptr && dispatcher != nullptr && (event->what == updateEvt || event->what == activateEvt)) {
        dispatcher->DispatchEvent(*event);
      }
      break;
    }
    case kNavCBPopupMenuSelect:
      if (ioParams->eventData.eventDataParms.param != nullptr) {
        s_PopupItemSelected = *static_cast<const NavMenuItemSpec*>(ioParams->eventData.eventDataParms.param);
      }
      break;
    default: break;
  }
}
