// Process Manager queries about the running processes.
#pragma once

#include "platform/files/Files.h"
#include "platform/toolbox/MacTypes.h"

// The current process's application file.
OSErr GetApplFileSpec(FSSpec* outSpec);
// False on any error.
Boolean IsFrontProcess();
// The first process of that type and creator (its serial number, and its application
// file when outSpec is not null); procNotFound with the serial number cleared when none.
OSErr FindProcess(OSType inCreator, OSType inType, ProcessSerialNumber* outProcess,
                  FSSpec* outSpec);
// How many processes have that type and creator; the last query error, or 0.
OSErr CountProcesses(OSType inCreator, OSType inType, SInt16* outCount);
