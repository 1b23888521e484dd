// Process Manager: this process is the only one the program can see.
#pragma once

#include <string>

#include "platform/toolbox/MacTypes.h"

struct FSSpec;  // platform/files/Files.h

enum : UInt32 { kNoProcess = 0, kSystemProcess = 1, kCurrentProcess = 2 };

struct ProcessInfoRec {
  UInt32 processInfoLength;            // set by the caller to sizeof(ProcessInfoRec)
  StringPtr processName;               // null, or a Str32 for the application's name
  ProcessSerialNumber processNumber;
  UInt32 processType;                  // 'APPL'
  OSType processSignature;             // the creator code, 0x3F3F3F3F (unknown) unless set
  UInt32 processMode;
  Ptr processLocation;
  UInt32 processSize;
  UInt32 processFreeMem;
  ProcessSerialNumber processLauncher;
  UInt32 processLaunchDate;            // TickCount() when the process started
  UInt32 processActiveTime;            // ticks of processor time used
  FSSpec* processAppSpec;              // null, or receives the application file
};
using ProcessInfoRecPtr = ProcessInfoRec*;

OSErr GetCurrentProcess(ProcessSerialNumber* psn);
OSErr GetFrontProcess(ProcessSerialNumber* psn);
// From kNoProcess gives the current process; after that procNotFound and kNoProcess.
OSErr GetNextProcess(ProcessSerialNumber* psn);
// kCurrentProcess stands for the current process on either side.
OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result);
// procNotFound for any process but this one. Filling processAppSpec needs the maker below;
// without one, a non-null processAppSpec gives paramErr.
OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);

// The running executable's absolute path (from /proc/self/exe).
std::string GetApplicationPath();

// The creator code GetProcessInformation reports for this process.
void SetCurrentProcessSignature(OSType signature);

// Makes an FSSpec for a path; installed by the File Manager, which owns the FSSpec type.
using ProcessAppSpecMaker = OSErr (*)(const char* path, FSSpec* spec);
void SetProcessAppSpecMaker(ProcessAppSpecMaker maker);
