/*
 * Looks up 'ENEr' resources by index or by name. The name lookups turn resource loading off and
 * read only resource info, never the data. The description lookup loads the data and copies it
 * out.
 */
#include "packets/EthernetErrors.h"

#include <cstring>

#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {

constexpr ResType kErrorType = FOUR_CHAR_CODE("ENEr");

// Switches automatic loading off for a scope and on again on every path.
class StResLoadOff {
 public:
  StResLoadOff() { SetResLoad(false); }
  ~StResLoadOff() { SetResLoad(true); }
  StResLoadOff(const StResLoadOff&) = delete;
  StResLoadOff& operator=(const StResLoadOff&) = delete;
};

}  // namespace

OSErr EnetErrToName(short index, Str255 name) {
  if (name == nullptr) {
    return paramErr;
  }
  // Set empty first, so any failure leaves a valid empty string.
  name[0] = 0;
  OSErr err = noErr;
  {
    StResLoadOff loadOff;
    Handle h = GetResource(kErrorType, index);
    // A missing resource returns the Resource Manager's error.
    err = ResError();
    if (h != nullptr) {
      ResID id = 0;
      ResType type = 0;
      GetResInfo(h, &id, &type, name);
      err = ResError();
    }
  }
  return err;
}

OSErr EnetErrToDescription(short index, void* buffer, long* ioLength) {
  if (buffer == nullptr || ioLength == nullptr) {
    return paramErr;
  }
  Handle h = GetResource(kErrorType, index);
  if (h == nullptr) {
    const OSErr err = ResError();
    // No handle with no error reported still yields resNotFound.
    return err != noErr ? err : OSErr(resNotFound);
  }
  long n = long(GetHandleSize(h));
  if (*ioLength < n) {
    // A negative capacity copies nothing.
    n = *ioLength < 0 ? 0 : *ioLength;
  }
  std::memcpy(buffer, *h, size_t(n));
  *ioLength = n;
  return noErr;
}

short EnetErrNameToIndex(ConstStr255Param name) {
  if (name == nullptr) {
    return 0;
  }
  StResLoadOff loadOff;
  Handle h = GetNamedResource(kErrorType, name);
  if (h == nullptr) {
    return 0;
  }
  ResID id = 0;
  ResType type = 0;
  Str255 found;
  GetResInfo(h, &id, &type, found);
  // 0 also stands for not found.
  return ResError() == noErr ? id : 0;
}
