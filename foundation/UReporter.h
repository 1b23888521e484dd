// How the engines tell the user about a failure or ask a question without depending on the
// toolkit. The application installs a reporter that shows alerts; while none is installed
// (tests, tools) a report is logged and every question is answered Cancel, so that nothing
// a caller guards with a question goes ahead unasked.
#pragma once

#include <string>

#include "platform/toolbox/MacTypes.h"

class IReporter {
 public:
  virtual ~IReporter() = default;
  // Shows message (a Pascal string, may be null) in alert layout alertID with icon iconID
  // and sound soundID; answers the message of the button that ended it.
  virtual SInt32 Alert(short alertID, const unsigned char* message, short iconID, short soundID) = 0;
};

class UReporter {
 public:
  // The answers of the alert layouts' first and cancel buttons.
  enum : SInt32 { kFirstChoice = 900, kCancel = 901 };
  // Alert layouts: one button; OK and Cancel.
  enum : short { kOneButtonAlert = 10000, kOKCancelAlert = 10001 };

  // Installs reporter (not owned; null: none) and returns the one it replaces.
  static IReporter* Install(IReporter* reporter);
  static IReporter* Installed();

  // Through the installed reporter, else logged with the answer kCancel.
  static SInt32 Alert(short alertID, const unsigned char* message, short iconID, short soundID);
  // Alert(kOneButtonAlert, text, 128, -1); text beyond 255 characters is cut.
  static void Error(const std::string& text);
};
