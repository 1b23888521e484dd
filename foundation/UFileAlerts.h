// The alert of a save that failed: the file's name and, in a few words, why.
#pragma once

#include <string>

#include "platform/files/Files.h"
#include "platform/toolbox/MacTypes.h"

namespace UFileAlerts {

// Why a file could not be written ("permission denied", "the disk is full" ...), from the
// 'STR#' list of file alerts, in Mac Roman like every alert text.
std::string Reason(OSErr err);
// "The file “name” could not be saved (reason)." for a save of file that failed with err.
std::string SaveFailedText(const FSSpec& file, OSErr err);
// Logs that text and shows it as an alert (through UReporter: queued off the main thread).
void SaveFailed(const FSSpec& file, OSErr err);

}  // namespace UFileAlerts
