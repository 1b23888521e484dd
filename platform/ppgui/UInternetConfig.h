// The class library's shared Internet Config instance: started once, asked whether URLs
// can be opened, and used to open them.
#pragma once

#include "platform/hitoolbox/InternetConfig.h"

class UInternetConfig {
 public:
  // Starts the instance (also done on first use); Stop ends it.
  static void PP_StartIC(OSType inCreator = 0);
  static void PP_StopIC();
  static bool PP_ICAvailable();
  static OSStatus PP_ICLaunchURL(ConstStr255Param inHint, const char* inData, long inLength, long* ioSelStart,
                                 long* ioSelEnd);
};
