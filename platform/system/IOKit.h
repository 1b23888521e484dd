// The IOKit object handles of the platform substitute: 32-bit handles with a retain
// count, freed when the count reaches 0. Platform code that stands in for a registry
// service makes them (IOKitInternal.h). Safe to call from any thread.
#pragma once

#include <cstdint>

using kern_return_t = int;
using io_object_t = std::uint32_t;

constexpr io_object_t IO_OBJECT_NULL = 0;

enum : kern_return_t {
  kIOReturnSuccess = 0,
  kIOReturnBadArgument = kern_return_t(0xE00002C2),
};

// kIOReturnBadArgument for a handle that is not alive.
kern_return_t IOObjectRetain(io_object_t object);
kern_return_t IOObjectRelease(io_object_t object);
// 0 for a handle that is not alive.
std::uint32_t IOObjectGetRetainCount(io_object_t object);
