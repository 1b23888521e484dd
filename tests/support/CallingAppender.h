// A log appender that hands each line a category logs to a function.
#pragma once

#include <log4cpp/AppenderSkeleton.hh>
#include <log4cpp/Layout.hh>
#include <log4cpp/LoggingEvent.hh>

#include <functional>
#include <string>
#include <utility>

namespace testsupport {

// The lines a category logs go to a function, on the thread that logs them.
class CallingAppender : public log4cpp::AppenderSkeleton {
 public:
  explicit CallingAppender(std::function<void(const std::string&)> inCall)
      : log4cpp::AppenderSkeleton("calling"), mCall(std::move(inCall)) {}
  void close() override {}
  bool requiresLayout() const override { return false; }
  void setLayout(log4cpp::Layout* inLayout) override { delete inLayout; }

 protected:
  void _append(const log4cpp::LoggingEvent& inEvent) override { mCall(inEvent.message); }

 private:
  std::function<void(const std::string&)> mCall;
};

}  // namespace testsupport
