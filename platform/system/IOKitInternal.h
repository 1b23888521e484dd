// Making IOKit object handles, for the platform code that hands them out.
#pragma once

#include "platform/system/IOKit.h"

namespace iokit {

// A new handle with a retain count of 1; never IO_OBJECT_NULL or 0xFFFFFFFF.
io_object_t NewObject();

}  // namespace iokit
