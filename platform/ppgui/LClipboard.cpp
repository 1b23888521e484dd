/*
 * Writes and reads typed data on the system's current scrap. The last LClipboard built is
 * registered in sClipboard, and PutText goes through it when one exists. The attachment lets its
 * host handle every message. Failures from the scrap calls in the writers throw; the readers
 * return 0 or false instead.
 */
#include "platform/ppgui/LClipboard.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/hitoolbox/Scrap.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/MacMemory.h"

LClipboard* LClipboard::sClipboard = nullptr;

LClipboard::LClipboard() : LAttachment(msg_Nothing, true) { sClipboard = this; }

LClipboard::~LClipboard() {
  // Only the registered instance clears the registration, so destroying an older one leaves a
  // newer one in place.
  if (sClipboard == this) sClipboard = nullptr;
}

void LClipboard::ExecuteSelf(MessageT, void*) { mExecuteHost = true; }

void LClipboard::SetData(ResType inDataType, const void* inDataPtr, SInt32 inDataLength, Boolean inReset) {
  if (inDataLength < 0 || (inDataPtr == nullptr && inDataLength > 0)) Throw_(paramErr);
  static const UInt8 kNothing = 0;
  // Zero-length data points at a one-byte dummy so the scrap never gets a null pointer.
  const void* data = inDataLength > 0 ? inDataPtr : &kNothing;
  ScrapRef scrap = nullptr;
  if (inReset) {
    ThrowIfOSStatus_(ClearCurrentScrap());
    ThrowIfOSStatus_(GetCurrentScrap(&scrap));
    ThrowIfOSStatus_(PutScrapFlavor(scrap, inDataType, kScrapFlavorMaskNone, inDataLength, data));
    return;
  }
  ThrowIfOSStatus_(GetCurrentScrap(&scrap));
  const OSStatus err = PutScrapFlavor(scrap, inDataType, kScrapFlavorMaskNone, inDataLength, data);
  // Any result but a duplicate flavour, success included, ends here.
  if (err != duplicateScrapFlavorErr) {
    ThrowIfOSStatus_(err);
    return;
  }
  // The scrap takes each type once: rebuild it with the new data in place of the old.
  UInt32 count = 0;
  ThrowIfOSStatus_(GetScrapFlavorCount(scrap, &count));
  std::vector<ScrapFlavorInfo> infos(count);
  ThrowIfOSStatus_(GetScrapFlavorInfoList(scrap, &count, infos.data()));
  std::vector<std::pair<ScrapFlavorInfo, std::vector<UInt8>>> kept;
  for (UInt32 i = 0; i < count; ++i) {
    if (infos[i].flavorType == inDataType) continue;
    Size size = 0;
    ThrowIfOSStatus_(GetScrapFlavorSize(scrap, infos[i].flavorType, &size));
    // Every other flavour's bytes are copied out before the scrap is cleared, since clearing drops
    // them.
    std::vector<UInt8> bytes(static_cast<size_t>(size));
    ThrowIfOSStatus_(GetScrapFlavorData(scrap, infos[i].flavorType, &size, bytes.data()));
    kept.emplace_back(infos[i], std::move(bytes));
  }
  ThrowIfOSStatus_(ClearCurrentScrap());
  ThrowIfOSStatus_(GetCurrentScrap(&scrap));
  for (const auto& [info, bytes] : kept) {
    // Kept flavours keep their flags and order; the new data is put last with no flags.
    ThrowIfOSStatus_(PutScrapFlavor(scrap, info.flavorType, info.flavorFlags, Size(bytes.size()),
                                    bytes.empty() ? &kNothing : static_cast<const void*>(bytes.data())));
  }
  ThrowIfOSStatus_(PutScrapFlavor(scrap, inDataType, kScrapFlavorMaskNone, inDataLength, data));
}

void LClipboard::SetData(ResType inDataType, Handle inDataH, bool inReset) {
  if (inDataH == nullptr) Throw_(paramErr);
  SetData(inDataType, *inDataH, SInt32(GetHandleSize(inDataH)), inReset);
}

SInt32 LClipboard::GetData(ResType inDataType, Handle ioDataH) {
  ScrapRef scrap = nullptr;
  // A missing scrap or flavour returns 0, the same as an empty flavour.
  if (GetCurrentScrap(&scrap) != noErr) return 0;
  Size size = 0;
  if (GetScrapFlavorSize(scrap, inDataType, &size) != noErr) return 0;
  if (ioDataH != nullptr) {
    SetHandleSize(ioDataH, size);
    // A handle that could not grow to size throws memFullErr; a null handle just asks for the
    // size.
    if (GetHandleSize(ioDataH) != size) Throw_(memFullErr);
    ThrowIfOSStatus_(GetScrapFlavorData(scrap, inDataType, &size, *ioDataH));
  }
  return SInt32(size);
}

void LClipboard::PutText(const void* inText, SInt32 inLength) {
  if (sClipboard != nullptr) {
    sClipboard->SetData(kScrapFlavorTypeText, inText, inLength, true);
    return;
  }
  static const UInt8 kNothing = 0;
  ScrapRef scrap = nullptr;
  // Without an instance, the scrap is cleared and the text put directly, as a reset write would.
  ThrowIfOSStatus_(ClearCurrentScrap());
  ThrowIfOSStatus_(GetCurrentScrap(&scrap));
  ThrowIfOSStatus_(PutScrapFlavor(scrap, kScrapFlavorTypeText, kScrapFlavorMaskNone, inLength,
                                  inLength > 0 ? inText : &kNothing));
}

bool LClipboard::GetText(std::string& outText) {
  outText.clear();
  ScrapRef scrap = nullptr;
  Size size = 0;
  if (GetCurrentScrap(&scrap) != noErr || GetScrapFlavorSize(scrap, kScrapFlavorTypeText, &size) != noErr) {
    return false;
  }
  outText.resize(size_t(size));
  if (GetScrapFlavorData(scrap, kScrapFlavorTypeText, &size, outText.data()) != noErr) return false;
  // Trims to the byte count the scrap actually returned.
  outText.resize(size_t(size));
  return true;
}
