// Every error, warning and question the program shows goes through ShowAlert.
//
// Alert layouts: 10000 has one button; 10001 has OK (900) and Cancel (901); 10002 has
// three buttons (900 first choice, 901 cancel, anything else the third choice). Pane 3
// of each layout holds the message; the window grows or shrinks to fit it.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/UReporter.h"
#include "platform/powerplant/PPTypes.h"

class UAlertUtils {
 public:
  enum : SInt32 { kAlertFirstChoice = 900, kAlertCancel = 901 };
  // The longest a name an alert quotes shows; a longer one keeps its start and its end.
  static constexpr size_t kNameLength = 60;

  // Every alert shows its whole text, however long: the window grows to hold it. A text is
  // in one encoding whole: Mac Roman (a resource's words), or UTF-8 once it names a file
  // (InsertName, NameForDisplay; see IsTextUTF8); each name it quotes (“ ”) longer than
  // kNameLength is shortened in its middle (a path stays whole), and the whole text then
  // goes to the log.

  // Shows the alert and answers the message of the button that ended it. When the
  // program may not interact with the user the alert is not shown and the answer is
  // kAlertCancel, so that nothing a caller guards with a question goes ahead unasked.
  // Quit chosen while the alert is up ends it as Cancel, holds the engines' waiting reports
  // and passes Quit on to the application.
  static SInt32 ShowAlert(short alertID, short unused, const unsigned char* message, short iconID,
                          short soundID);
  // Replaces the message of the innermost alert that is up (a merged report's count grew).
  static void UpdateMessage(const unsigned char* message);
  // ShowAlert(10000, text).
  static void Error(const std::string& text);
  // The same, for an alert that a later one may replace: Withdraw(inKey) ends it (as if
  // cancelled) and hides it at once, while it is up.
  static void Error(const std::string& text, const void* inKey);
  static void Withdraw(const void* inKey);
  // ShowAlert(alertID, 0, text, 128, -1) with a text of any length, never cut.
  static SInt32 ShowAlert(short alertID, const std::string& text);
  // The reporter that shows the engines' reports through ShowAlert.
  static IReporter& Reporter();
};
