/*
 * Asks the Process Manager for the current process and then its information, which writes the
 * application's file into outSpec; either error is returned.
 */
#include "foundation/UAppUtils.h"

#include "platform/toolbox/Processes.h"

OSErr UAppUtils::GetAppLocation(FSSpec& outSpec) {
  ProcessSerialNumber process{};
  OSErr err = GetCurrentProcess(&process);
  if (err != noErr) {
    return err;
  }
  unsigned char name[256] = {0};
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  info.processName = name;
  info.processAppSpec = &outSpec;
  return GetProcessInformation(&process, &info);
}
