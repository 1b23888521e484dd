// Names and descriptions of Ethernet errors, kept as resources 'ENEr' whose ID is the
// error index, whose name is the error's name and whose data is its description.
#pragma once

#include "platform/toolbox/MacTypes.h"

// The name as a length-prefixed string (empty on failure); 0 or the Resource Manager error.
OSErr EnetErrToName(short index, Str255 name);
// Copies at most *ioLength bytes of the description and sets *ioLength to the number
// copied; 0 or the Resource Manager error.
OSErr EnetErrToDescription(short index, void* buffer, long* ioLength);
// The index of the error of that name; 0 when there is none.
short EnetErrNameToIndex(ConstStr255Param name);
