/*
 * Runs the save chooser and turns an LException or bad_alloc from it into a logged error alert
 * instead of letting the exception escape. A cancel returns false quietly. Otherwise the alert is
 * built from the chosen file's disk name when the designator has one, or from inNotSaved and the
 * reason when it does not.
 */
#include "ui/UFileDialogs.h"

#include <new>
#include <string>

#include "foundation/UFileAlerts.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LException.h"
#include "platform/ppgui/UNavServicesDialogs.h"
#include "ui/UAlertUtils.h"

namespace UFileDialogs {

bool AskSaveFile(ConstStringPtr inDefaultName, OSType inFileType, FSSpec& outFile, bool& outReplacing,
                 NavDialogOptionFlags inFlags, const std::string& inNotSaved) {
  UNavServicesDialogs::LFileDesignator designator;
  designator.SetFileType(inFileType);
  designator.GetDialogOptions()->dialogOptionFlags = inFlags;
  OSErr err = noErr;
  try {
    // Every return inside the try, the cancel included, skips the alert below.
    if (!designator.AskDesignateFile(inDefaultName)) return false;
    designator.GetFileSpec(outFile);
    outReplacing = designator.IsReplacing();
    return true;
  } catch (const LException& e) {
    err = OSErr(e.GetErrorCode());
  } catch (const std::bad_alloc&) {
    err = memFullErr;
  }
  // The chooser closed on a file that cannot be had: the user is told, never left believing
  // the file saved.
  const std::string chosen = designator.GetSaveFileDiskName();
  // With no name and the default inNotSaved, the text begins "The file was not saved: the file
  // chosen cannot be used (".
  const std::string text = chosen.empty()
                               ? inNotSaved + ": the file chosen cannot be used (" + UFileAlerts::Reason(err) + ")."
                               : UFileAlerts::SaveFailedText(chosen, err);
  log4cpp::Category::getInstance("UFileDialogs").error(text + " (error " + std::to_string(err) + ")");
  UAlertUtils::Error(text);
  return false;
}

}  // namespace UFileDialogs
