/*
 * Handles are keys in a mutex-guarded map from handle to retain count, and a handle is alive
 * exactly while it has an entry. NewObject adds an entry with a count of 1, and IOObjectRetain and
 * IOObjectRelease adjust it. The release that brings the count to 0 erases the entry, after which
 * the number may be handed out again.
 */
#include "platform/system/IOKit.h"

#include <mutex>
#include <unordered_map>

#include "platform/system/IOKitInternal.h"

namespace {

std::mutex gMutex;
std::unordered_map<io_object_t, std::uint32_t> gRetainCounts;
io_object_t gLastHandle = IO_OBJECT_NULL;

}  // namespace

namespace iokit {

io_object_t NewObject() {
  std::lock_guard<std::mutex> lock(gMutex);
  do {
    // The loop skips 0, 0xFFFFFFFF and live handles, so once the counter wraps, only freed numbers
    // are reused.
    ++gLastHandle;
  } while (gLastHandle == IO_OBJECT_NULL || gLastHandle == 0xFFFFFFFFu || gRetainCounts.count(gLastHandle) != 0);
  gRetainCounts[gLastHandle] = 1;
  return gLastHandle;
}

}  // namespace iokit

kern_return_t IOObjectRetain(io_object_t object) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gRetainCounts.find(object);
  if (it == gRetainCounts.end()) return kIOReturnBadArgument;
  ++it->second;
  return kIOReturnSuccess;
}

kern_return_t IOObjectRelease(io_object_t object) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gRetainCounts.find(object);
  if (it == gRetainCounts.end()) return kIOReturnBadArgument;
  if (--it->second == 0) gRetainCounts.erase(it);
  return kIOReturnSuccess;
}

std::uint32_t IOObjectGetRetainCount(io_object_t object) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gRetainCounts.find(object);
  return it == gRetainCounts.end() ? 0 : it->second;
}
