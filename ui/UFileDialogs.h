// The save dialog every save of the program asks through: the chooser, and when the file
// chosen cannot be had (a name too long for its folder, a folder gone while the chooser was
// open ...) an alert that names it and says why, never a silent end.
#pragma once

#include <string>

#include "platform/files/Files.h"
#include "platform/hitoolbox/Navigation.h"

namespace UFileDialogs {

// Asks for a file of inFileType to save to, proposing inDefaultName. True when the user
// chose a file (outFile; outReplacing when it exists and is to be replaced). False on a
// cancel, and when the chosen file cannot be had: then the user has been told why, with the
// file's name (or, when no name could be had, inNotSaved, e.g. "The packets were not
// saved", and the reason), and the log has the same text.
bool AskSaveFile(ConstStringPtr inDefaultName, OSType inFileType, FSSpec& outFile, bool& outReplacing,
                 NavDialogOptionFlags inFlags = kNavDefaultNavDlogOptions,
                 const std::string& inNotSaved = "The file was not saved");

}  // namespace UFileDialogs
