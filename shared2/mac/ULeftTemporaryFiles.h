// The record of the temporary files that safe saves left behind at exit while still
// putting their new file in place: each holds the new contents meant for the file it was
// to replace. It lives in the user's preferences folder; the stray cleanup keeps the files
// it names, and the next start tells of those still there.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/toolbox/MacTypes.h"

struct SLeftTemporary {
  std::string temporary;  // the temporary file's path
  std::string file;       // the path of the file it was to replace
};

// The record's file name in the preferences folder.
inline constexpr const char* kLeftTemporaryRecordName = "org.skelvar.Skelvar.left-saves";

// The record's path: the one set, else the name in the user's preferences folder (empty
// when that folder cannot be had).
std::string LeftTemporaryRecordPath();
// Sets the record's path; empty goes back to the one in the preferences folder.
void SetLeftTemporaryRecordPath(const std::string& path);

// The entries recorded (none without a record).
std::vector<SLeftTemporary> ReadLeftTemporaries();
// The device and inode numbers of the recorded temporary files still there, read once: a
// file among them is one the record names, however named.
std::vector<std::pair<dev_t, ino_t>> LeftTemporaryFileIDs();
// Adds the entries to the record, written whole in a safe save; the error when it cannot
// be written.
OSErr RecordLeftTemporaries(const std::vector<SLeftTemporary>& entries);
// The recorded entries whose temporary file is still there, in the order recorded; those
// whose temporary file is gone are dropped from the record (the record goes with the last).
std::vector<SLeftTemporary> TakeLeftTemporaries();
