/*
 * Wraps Process Manager calls that find the running application's file, tell whether it is
 * frontmost, and find or count processes by creator and type. Finding and counting first check
 * Gestalt's OS attributes for launch control, then walk the process list from kNoProcess with
 * GetNextProcess, asking GetProcessInformation about each entry.
 */
#include "foundation/UProcessUtils.h"

#include "platform/toolbox/Gestalt.h"
#include "platform/toolbox/Processes.h"

namespace {

// 0 when processes may be searched, 1 when the system cannot launch (nothing to
// search), or the Gestalt error.
OSErr CanSearch(bool* outSearch) {
  SInt32 response = 0;
  OSErr err = Gestalt(gestaltOSAttr, &response);
  if (err != noErr) {
    return err;
  }
  *outSearch = (response & (1 << gestaltLaunchControl)) != 0;
  return noErr;
}

}  // namespace

OSErr GetApplFileSpec(FSSpec* outSpec) {
  ProcessSerialNumber process{};
  OSErr err = GetCurrentProcess(&process);
  if (err != noErr) {
    return err;
  }
  ProcessInfoRec info{};
  // The record's length must be set before GetProcessInformation fills it.
  info.processInfoLength = sizeof info;
  // No name buffer is passed; only the application spec is wanted, written straight into outSpec.
  info.processName = nullptr;
  info.processAppSpec = outSpec;
  return GetProcessInformation(&process, &info);
}

Boolean IsFrontProcess() {
  ProcessSerialNumber current{};
  ProcessSerialNumber front{};
  Boolean same = false;
  if (GetCurrentProcess(&current) != noErr || GetFrontProcess(&front) != noErr ||
      SameProcess(&current, &front, &same) != noErr) {
    return false;
  }
  return same;
}

OSErr FindProcess(OSType inCreator, OSType inType, ProcessSerialNumber* outProcess,
                  FSSpec* outSpec) {
  bool search = false;
  OSErr err = CanSearch(&search);
  // Without launch control err is still noErr, so the caller gets noErr with outProcess untouched.
  if (err != noErr || !search) {
    return err;
  }
  // Starting from kNoProcess makes GetNextProcess yield the first process; the loop ends when it
  // reports an error past the last one.
  ProcessSerialNumber process{0, kNoProcess};
  while (GetNextProcess(&process) == noErr) {
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    info.processAppSpec = outSpec;
    // A process whose query fails is skipped rather than ending the search.
    if (GetProcessInformation(&process, &info) == noErr && info.processType == inType &&
        info.processSignature == inCreator) {
      if (outProcess != nullptr) {
        *outProcess = process;
      }
      return noErr;
    }
  }
  if (outProcess != nullptr) {
    *outProcess = ProcessSerialNumber{0, kNoProcess};
  }
  return procNotFound;
}

OSErr CountProcesses(OSType inCreator, OSType inType, SInt16* outCount) {
  // Zeroed first so the count reads 0 even on an early return.
  if (outCount != nullptr) {
    *outCount = 0;
  }
  bool search = false;
  OSErr err = CanSearch(&search);
  if (err != noErr || !search) {
    return err;
  }
  OSErr last = noErr;
  ProcessSerialNumber process{0, kNoProcess};
  while (GetNextProcess(&process) == noErr) {
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    // Each query overwrites last, so the result reflects only the final process examined, and an
    // empty list gives noErr.
    last = GetProcessInformation(&process, &info);
    if (last == noErr && info.processType == inType && info.processSignature == inCreator &&
        outCount != nullptr) {
      ++*outCount;
    }
  }
  return last;
}
