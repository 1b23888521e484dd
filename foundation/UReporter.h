// How the engines tell the user about a failure or ask a question without depending on the
// toolkit. The application installs a reporter that shows alerts; while none is installed
// (tests, tools) a report is logged and a question is logged and answered with the caller's
// headless answer (Cancel unless the caller gives another), so that nothing a caller guards
// with a question goes ahead unasked.
//
// A report (an alert with one button) never interrupts packet delivery and is never shown
// off the main thread: raised there it waits, with the others in the order they came, until
// the application calls DeliverPending from idle time. A question needs its answer at once,
// so it may only be asked on the main thread outside packet delivery; asked elsewhere it is
// logged as an error and answered Cancel without being shown.
//
// Repeated reports merge: while a report of one source (or, without a source, of one
// text) is up or waits, further ones add to its count. A report's reason is the kind of
// failure its text tells (ReasonOf, or the one its source gives), so that texts that differ
// only in ids, times, counts or addresses are one reason; the alert tells each reason
// merged into it with its count, or, when they do not all fit, the newest with the number
// of the others (the log has each text). So a burst of failures is one alert, however long
// it lasts and however its texts differ. A failure of a source that goes on after its alert
// was dismissed is told again, merged with the count since, once RetellInterval has passed
// since the dismissal: a source has one alert an interval at most. The alert that is up
// takes in new counts at most every kShortestRefresh. When a source works again (Recovered)
// its report that waits is withdrawn if the work that failed is kept and done later, and
// told with the end of the failure if that work is lost; its alert that is up says so, and
// a source whose failure was told is told once, in its turn, that it works again. Work a
// source dropped unseen (its queue was full) is counted in its alert. Reports that count
// work (ErrorCounted) add their counts when they merge. At the end of quitting, what waits
// is told in one alert.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/toolbox/MacTypes.h"

class IReporter {
 public:
  virtual ~IReporter() = default;
  // Shows message (a Pascal string, may be null) in alert layout alertID with icon iconID
  // and sound soundID; answers the message of the button that ended it. Called on the main
  // thread only.
  virtual SInt32 Alert(short alertID, const unsigned char* message, short iconID, short soundID) = 0;
  // Replaces the message of the innermost alert this reporter has up (a merged report's
  // count grew). Main thread only.
  virtual void Update(const unsigned char* message) { (void)message; }
};

class UReporter {
 public:
  // The answers of the alert layouts' first, cancel and third buttons.
  enum : SInt32 { kFirstChoice = 900, kCancel = 901, kThirdChoice = 902 };
  // Alert layouts: one button; OK and Cancel; three choices; Merge (first), Cancel, Replace.
  enum : short {
    kOneButtonAlert = 10000,
    kOKCancelAlert = 10001,
    kThreeChoiceAlert = 10002,
    kMergeAlert = 10003
  };
  // The icon and sound of the engines' alerts.
  enum : short { kAlertIcon = 128, kNoSound = -1 };

  // Distinct reports that may wait; further ones are logged, not shown.
  static constexpr size_t kMaxWaiting = 64;
  // The shortest time from the dismissal of a source's alert to its next one.
  static constexpr std::chrono::seconds kRetellInterval{60};
  // The shortest time between two updates of the alert that is up: a flood of failures
  // never keeps it from being closed.
  static constexpr std::chrono::milliseconds kShortestRefresh{250};
  // Reasons an alert tells by their text; those beyond are counted only.
  static constexpr size_t kMaxReasons = 16;

  // Installs reporter (not owned; null: none) and returns the one it replaces. Reports still
  // queued for the replaced reporter are logged (with their counts) instead of shown, and
  // the next one tells each source's failure at once.
  static IReporter* Install(IReporter* reporter);
  static IReporter* Installed();

  // A report in the one-button layout with the alert icon and no sound: shown at once where
  // that is allowed (after the due reports that wait, but not those raised while these
  // alerts are up), else queued. The alert shows the first 255 characters; the log keeps all.
  static void Error(const std::string& text);
  // The same for a report of source (an action, say): all its reports merge into one alert,
  // which tells each reason with its count; the log keeps every text. Raised within
  // RetellInterval of the dismissal of the source's last alert, it waits (merged) until that
  // has passed.
  static void Error(const std::string& text, const std::string& source);
  // The same where the kind of failure is known: reason stands for the text's (ReasonOf).
  static void Error(const std::string& text, const std::string& source, const std::string& reason);
  // Error of source for count pieces of work that failed for reason: textOf(n) tells n of
  // them. Merged with others of its reason, the alert tells textOf of the sum.
  static void ErrorCounted(const std::function<std::string(UInt64)>& textOf, UInt64 count,
                           const std::string& source, const std::string& reason);
  // Error of source for a text that tells all so far (a count that grows): merged, the
  // newest text replaces the one that waits or is up, and no count is added.
  static void ErrorLatest(const std::string& text, const std::string& source, const std::string& reason = {});
  // Source works again. Its failure report that waits is withdrawn (logged; drops it counted
  // stay told) when failedWorkKept (the work is done later), else it adds text and is told
  // in its turn, as what failed is lost. An alert of it that is up adds text; otherwise text
  // is told once, no sooner than a failure of the source would be, when the source's
  // failure was told since it was last told working and it has not failed again since.
  // Any thread.
  static void Recovered(const std::string& source, const std::string& text, bool failedWorkKept);
  // The kind of failure text tells: its words that hold a digit (ids, times, counts,
  // addresses) are alike.
  static std::string ReasonOf(const std::string& text);
  // Tells that source dropped count pieces of work (what, singular: "sending") unseen, as too
  // many waited: counted into the source's report that is up or waits ("...; 12 more
  // sendings were dropped..."), or a report of its own ("<subject> dropped 12 sendings...")
  // while there is none, which the source's next failure takes over. Held like Error, and
  // never shown from inside the call: it waits for DeliverPending.
  static void Dropped(const std::string& source, const std::string& subject, const std::string& what,
                      UInt64 count = 1);

  // kRetellInterval unless a test set another; answers the one it replaces.
  static std::chrono::milliseconds RetellInterval();
  static std::chrono::milliseconds SetRetellInterval(std::chrono::milliseconds interval);

  // A question in layout alertID (any layout but the one-button one): the message of the
  // button that ended it; headlessAnswer without a reporter; kCancel, logged as an error,
  // when asked off the main thread or inside packet delivery.
  static SInt32 Ask(short alertID, const unsigned char* message, short iconID, short soundID,
                    SInt32 headlessAnswer = kCancel);
  static SInt32 Ask(short alertID, const std::string& text, SInt32 headlessAnswer = kCancel);

  // Report for the one-button layout, answering the reporter's answer when shown at once,
  // kFirstChoice when queued, headlessAnswer without a reporter; Ask for any other layout.
  static SInt32 Alert(short alertID, const unsigned char* message, short iconID, short soundID,
                      SInt32 headlessAnswer = kCancel);
  static SInt32 Alert(short alertID, const std::string& text, SInt32 headlessAnswer = kCancel);

  // Shows the queued reports that are due in order (or logs them when no reporter is
  // installed); those raised while its alerts are up wait for the next call. Does nothing
  // off the main thread, inside packet delivery or while an alert of the reporter is up:
  // the application calls it again from idle time.
  static void DeliverPending();
  // True when a report would be shown at once: on the main thread, outside packet delivery,
  // while reports are not held.
  static bool MayShowNow();

  // While held (the program is quitting), reports wait, merged, instead of being shown;
  // questions are still asked. Main thread only.
  static void HoldReports(bool hold);
  static bool AreReportsHeld();
  // At the end of quitting: ends the hold and tells every report that waits, due or not, in
  // one alert that says the program quits (a line each, with its count, as far as they fit;
  // the log has each whole), as no later time comes. Main thread only; without a reporter
  // it is logged.
  static void TellAllAtQuit();

  // The text an alert shows for a report raised count times: the first text (cut so that
  // the whole fits in 255 characters) and the count. mixed: not all texts were alike.
  static std::string CountedText(const std::string& text, UInt64 count, bool mixed, size_t limit = 255);

  // Marks the calling thread as delivering packets (or draining the capture tool's
  // feedback) while it lives; nestable.
  class StDeliveringPackets {
   public:
    StDeliveringPackets();
    ~StDeliveringPackets();
    StDeliveringPackets(const StDeliveringPackets&) = delete;
    StDeliveringPackets& operator=(const StDeliveringPackets&) = delete;
  };
  static bool IsDeliveringPackets();
};
