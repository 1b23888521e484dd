// The application's own file, without exceptions.
#pragma once

#include "platform/files/Files.h"

class UAppUtils {
 public:
  // 0, or the Process Manager's error.
  static OSErr GetAppLocation(FSSpec& outSpec);
};
