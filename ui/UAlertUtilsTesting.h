// Lets tests of other parts of the program answer alerts without a person: while an
// StAlertScript lives, ShowAlert records every alert it is asked to show and answers
// with the next scripted message instead of running the alert window. The engines'
// reports reach ShowAlert meanwhile, as they do in the application.
#pragma once

#include <string>
#include <vector>

#include "platform/powerplant/PPTypes.h"

class IReporter;

struct SShownAlert {
  short alertID = 0;
  std::string message;  // the message text (Mac Roman bytes), empty for none
};

class StAlertScript {
 public:
  // Answers are used in order; once they run out every alert answers inDefault.
  explicit StAlertScript(std::vector<SInt32> inAnswers = {}, SInt32 inDefault = 900);
  ~StAlertScript();
  StAlertScript(const StAlertScript&) = delete;
  StAlertScript& operator=(const StAlertScript&) = delete;

  const std::vector<SShownAlert>& Shown() const { return mShown; }

  // Used by ShowAlert: the innermost live script, or null.
  static StAlertScript* Current();
  SInt32 Answer(short inAlertID, const unsigned char* inMessage);

 private:
  std::vector<SInt32> mAnswers;
  size_t mNext = 0;
  SInt32 mDefault;
  std::vector<SShownAlert> mShown;
  StAlertScript* mOuter;
  IReporter* mOuterReporter;
};
