// Lets tests of other parts of the program answer alerts without a person: while an
// StAlertScript lives, ShowAlert records every alert it is asked to show and answers
// with the next scripted message instead of running the alert window. The engines'
// reports reach ShowAlert meanwhile, as they do in the application.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/powerplant/PPTypes.h"

class IReporter;

struct SShownAlert {
  short alertID = 0;
  std::string message;  // the message text (Mac Roman bytes), empty for none
  std::string text;     // the message as the alert shows it (UTF-8), empty for none
  bool withdrawn = false;  // withdrawn (UAlertUtils::Withdraw) while it was up
};

class StAlertScript {
 public:
  // Answers are used in order; once they run out every alert answers inDefault.
  explicit StAlertScript(std::vector<SInt32> inAnswers = {}, SInt32 inDefault = 900);
  ~StAlertScript();
  StAlertScript(const StAlertScript&) = delete;
  StAlertScript& operator=(const StAlertScript&) = delete;

  const std::vector<SShownAlert>& Shown() const { return mShown; }
  // Runs while each alert is up, before it is answered, as the program's idle time and
  // timers run while a person reads it; the argument is the alert's index in Shown().
  void WhileUp(std::function<void(size_t)> inAction) { mWhileUp = std::move(inAction); }

  // Used by ShowAlert: the innermost live script, or null.
  static StAlertScript* Current();
  SInt32 Answer(short inAlertID, const unsigned char* inMessage, const void* inKey = nullptr);
  // The same for a message in UTF-8 (null: none).
  SInt32 AnswerText(short inAlertID, const std::string* inMessage, const void* inKey = nullptr);
  // Marks the alert of the key that is up as withdrawn.
  void Withdraw(const void* inKey);

 private:
  std::vector<SInt32> mAnswers;
  size_t mNext = 0;
  SInt32 mDefault;
  std::vector<SShownAlert> mShown;
  std::function<void(size_t)> mWhileUp;
  // The alerts up (being answered), innermost last: index in mShown and key.
  std::vector<std::pair<size_t, const void*>> mUp;
  StAlertScript* mOuter;
  IReporter* mOuterReporter;
};
