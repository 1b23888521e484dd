/*
 * Keeps a process-wide table from four-character selectors to 32-bit answers, which callers can
 * read, add to, change and delete from; the table is seeded with fixed defaults on first use. Each
 * function reaches the table through TheRegistry and holds its mutex for the whole lookup or
 * update. The write functions differ only in how they treat a selector that is present or missing.
 */
#include "platform/toolbox/Gestalt.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<OSType, SInt32> values;

  Registry() {
    // Each attribute entry is a bit mask built from the bit numbers in Gestalt.h; for
    // gestaltFSAttr, bits 0, 1 and 12 give 0x1003.
    values[gestaltSystemVersion] = kGestaltSystemVersionValue;
    values[gestaltAppearanceAttr] = 1 << gestaltAppearanceExists;
    values[gestaltQuickdrawFeatures] = 1 << gestaltHasGrayishTextOr;
    values[gestaltFSAttr] =
        (1 << gestaltFullExtFSDispatching) | (1 << gestaltHasFSSpecCalls) | (1 << gestaltHasHFSPlusAPIs);
    values[gestaltOSAttr] = 1 << gestaltLaunchControl;
    values[gestaltAddressingModeAttr] = 1 << gestalt32BitAddressing;
    // Internet protocols are there; AppleTalk is not.
    values[gestaltOpenTpt] = (1 << gestaltOpenTptPresent) | (1 << gestaltOpenTptLoaded) |
                             (1 << gestaltOpenTptTCPPresent) | (1 << gestaltOpenTptTCPLoaded);
    values[gestaltSpeechAttr] = 1 << gestaltSpeechMgrPresent;
  }
};

Registry& TheRegistry() {
  // The registry is built once, on the first call, with thread-safe static initialisation, so the
  // defaults exist before any lookup or change.
  static Registry registry;
  return registry;
}

}  // namespace

OSErr Gestalt(OSType selector, SInt32* response) {
  if (response == nullptr) return paramErr;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const auto it = r.values.find(selector);
  if (it == r.values.end()) return gestaltUndefSelectorErr;
  *response = it->second;
  return noErr;
}

OSErr NewGestaltValue(OSType selector, SInt32 newValue) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // emplace leaves an existing value untouched and reports that through .second.
  if (!r.values.emplace(selector, newValue).second) return gestaltDupSelectorErr;
  return noErr;
}

OSErr ReplaceGestaltValue(OSType selector, SInt32 replacementValue) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const auto it = r.values.find(selector);
  if (it == r.values.end()) return gestaltUndefSelectorErr;
  it->second = replacementValue;
  return noErr;
}

OSErr SetGestaltValue(OSType selector, SInt32 newValue) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.values[selector] = newValue;
  return noErr;
}

OSErr DeleteGestaltValue(OSType selector) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.values.erase(selector) != 0 ? noErr : gestaltUndefSelectorErr;
}
