// The alert of a save that failed: the file's name and, in a few words, why.
#pragma once

#include <string>

#include "platform/files/Files.h"
#include "platform/toolbox/MacTypes.h"

namespace UFileAlerts {

// The code of a file that is not in the format expected, as a thrown 'asrt' check gives it
// (its low 16 bits).
constexpr OSErr kNotOurFormatErr = OSErr(0x7274);
// The code of a save refused because a folder is at the file's name.
constexpr OSErr kFolderAtNameErr = OSErr(0x666F);

// Why a file could not be written ("permission denied", "the disk is full" ...), from the
// 'STR#' list of file alerts, in Mac Roman like every alert text.
// Every code the File Manager and the save paths give has words; another one is named by
// its number.
std::string Reason(OSErr err);
// "The file “name” could not be saved (reason)." (UTF-8) for a save of file that failed with
// err.
std::string SaveFailedText(const FSSpec& file, OSErr err);
// The same for a file known by its name as the disk has it.
std::string SaveFailedText(const std::string& diskName, OSErr err);
// text (Mac Roman) with "^0" replaced by the file's name and "^1" by the reason for err, in
// UTF-8.
std::string NameFileAndReason(const std::string& text, const FSSpec& file, OSErr err);
// Logs that text and shows it as an alert (through UReporter: queued off the main thread).
void SaveFailed(const FSSpec& file, OSErr err);

}  // namespace UFileAlerts
