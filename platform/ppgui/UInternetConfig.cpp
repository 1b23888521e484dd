/*
 * Keeps one Internet Config instance in a file-level variable. Each query starts it on demand, and
 * Stop clears it so a later query starts a new one.
 */
#include "platform/ppgui/UInternetConfig.h"

namespace {

ICInstance gInstance = nullptr;

}  // namespace

void UInternetConfig::PP_StartIC(OSType inCreator) {
  // A failed start leaves the instance null, so the next call tries again.
  if (gInstance == nullptr && ICStart(&gInstance, inCreator) != noErr) gInstance = nullptr;
}

void UInternetConfig::PP_StopIC() {
  if (gInstance != nullptr) ICStop(gInstance);
  gInstance = nullptr;
}

bool UInternetConfig::PP_ICAvailable() {
  PP_StartIC();
  return gInstance != nullptr && ICCanLaunchURLs();
}

OSStatus UInternetConfig::PP_ICLaunchURL(ConstStr255Param inHint, const char* inData, long inLength, long* ioSelStart,
                                         long* ioSelEnd) {
  PP_StartIC();
  if (gInstance == nullptr) return badComponentInstance;
  return ICLaunchURL(gInstance, inHint, inData, inLength, ioSelStart, ioSelEnd);
}
