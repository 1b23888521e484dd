// Resource-file maintenance over the Resource Manager. Each function makes the file it
// works on current for the call and puts the previous current file back.
#pragma once

#include "platform/toolbox/MacTypes.h"

// Removes every resource of that type and ID, writing the file after each removal.
// A missing resource is no error.
OSErr ClearResID(SInt16 refNum, ResType type, SInt16 id);
// Replaces the resource: ClearResID, then AddResource (which takes the handle) and a
// write of the file.
OSErr InstallResource(Handle data, SInt16 refNum, ResType type, SInt16 id, ConstStr255Param name);
// Copies the resource with its name; an absent resource copies nothing and gives 0.
OSErr CopyResource(ResType type, SInt16 id, SInt16 srcRefNum, SInt16 dstRefNum);
// Removes every resource of the type.
OSErr ClearResType(SInt16 refNum, ResType type);
