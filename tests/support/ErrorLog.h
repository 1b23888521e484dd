// Catches what is logged at ERROR or above while a scope lives.
#pragma once

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <string>

#include "platform/powerplant/UDebugging.h"

namespace testsupport {

// The lines logged at ERROR or above, in any category, while the scope lives; failed
// checks and throws are logged as the program logs them.
class ErrorLog {
 public:
  ErrorLog()
      : mRoot(log4cpp::Category::getRoot()),
        mAppender(new log4cpp::StringQueueAppender("error-lines")),
        mSignal(UDebugging::GetDebugSignal()),
        mThrow(UDebugging::GetDebugThrow()) {
    mAppender->setThreshold(log4cpp::Priority::ERROR);
    mRoot.addAppender(mAppender);
    UDebugging::SetDebugSignal(debugAction_Alert);
    UDebugging::SetDebugThrow(debugAction_Alert);
  }
  ~ErrorLog() {
    mRoot.removeAppender(mAppender);
    UDebugging::SetDebugSignal(mSignal);
    UDebugging::SetDebugThrow(mThrow);
  }
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  std::string Take() {
    std::string text;
    auto& queue = mAppender->getQueue();
    for (; !queue.empty(); queue.pop()) text += queue.front();
    return text;
  }

 private:
  log4cpp::Category& mRoot;
  log4cpp::StringQueueAppender* mAppender;
  EDebugAction mSignal;
  EDebugAction mThrow;
};

}  // namespace testsupport
