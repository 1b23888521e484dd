// Log set-up, the log line layout and the failure routines behind every error check.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include <log4cpp/Category.hh>
#include <log4cpp/FileAppender.hh>
#include <log4cpp/Layout.hh>
#include <log4cpp/LoggingEvent.hh>
#include <log4cpp/Priority.hh>

#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/MacTypes.h"

// The category "PowerPlant": every failure routine writes to it.
extern log4cpp::Category* gPPLog;

class ULog4Cpp {
 public:
  // Sets the log up on the first call only; later calls do nothing.
  static void Init(const std::string& path);
  static void Init();
  // Clears the once-only flag and sets up again (a further appender on the root).
  static void ForceReinit(const std::string& path);
  // The set-up itself, without the once-only test.
  static void ReallyInit(const std::string& path);

  static void SetPriority(const std::string& category, log4cpp::Priority::PriorityLevel level);

  // Log the failure text (when the class library's throw action asks for it) and throw
  // LException carrying the code and the text.
  [[noreturn]] static void Throw(long code, const char* function, const char* file, long line);
  [[noreturn]] static void ThrowNull(const char* name, const char* function, const char* file,
                                     long line);
  // Soft assertion: logs the message and returns.
  static void Signal(const char* message, const char* function, const char* file, long line);
  static void Signal(const unsigned char* message, const char* function, const char* file,
                     long line);

  // Resolves each leading "../" against the folder that holds the application.
  static std::string AppRelativePath(const std::string& path);

  // The failure texts, as the routines above log and throw them.
  static std::string ThrowText(long code, const char* function, const char* file, long line);
  static std::string ThrowNullText(const char* name, const char* function, const char* file,
                                   long line);
  static std::string SignalText(const char* message, const char* function, const char* file,
                                long line);

  // Routes the class library's failure macros to the routines above.
  static void InstallFailureHooks();

 private:
  static bool sInited;
};

// The program's line layout: ctime (19 characters), priority, [pid], category,
// "ndc :" when a nested context is set, message, line feed.
class ULog4Cpp_Layout : public log4cpp::Layout {
 public:
  ULog4Cpp_Layout() = default;
  ULog4Cpp_Layout(const ULog4Cpp_Layout&) : log4cpp::Layout() {}
  ULog4Cpp_Layout& operator=(const ULog4Cpp_Layout&) { return *this; }
  ~ULog4Cpp_Layout() override = default;

  std::string format(const log4cpp::LoggingEvent& event) override;
};

// The log file's appender: it merges repeated lines, as alerts merge repeated reports. A
// line like one written less than a window ago (same priority, category, context and text)
// is counted, not written; once that window has passed, one line with the text and
// " (repeated N times)" tells how many were merged, stamped with the time of the last of
// them, and a new window begins. So a burst of like failures writes a line a second, however
// fast it goes. A thread of the appender's own (started at the first merge, ended with the
// appender) writes each count as its window ends; counts still open are written by
// FlushRepeats and when the appender goes.
class ULog4Cpp_FileAppender : public log4cpp::FileAppender {
 public:
  static constexpr double kRepeatWindow = 1.0;  // seconds
  // Distinct lines followed at once; further ones are written without merging.
  static constexpr size_t kMaxFollowed = 256;

  ULog4Cpp_FileAppender(const std::string& name, const std::string& path, double window = kRepeatWindow);
  ~ULog4Cpp_FileAppender() override;

  // Writes the counts of the windows that have passed, or of all of them.
  void FlushRepeats(bool all);

 protected:
  void _append(const log4cpp::LoggingEvent& event) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct SFollowed {
    Clock::time_point windowEnd;
    unsigned long long count = 0;  // merged since the last line written
    log4cpp::TimeStamp lastRepeat;  // of the last one merged
    log4cpp::Priority::Value priority;
    std::string category;
    std::string ndc;
    std::string message;
  };

  // Under mMutex.
  void WriteCount(SFollowed& line);
  void Sweep(Clock::time_point now, bool all);
  // The flusher's loop: writes the counts whose windows end, until mStopping.
  void RunFlusher();

  std::mutex mMutex;
  std::condition_variable mWake;  // a count is open, or the appender goes
  std::thread mFlusher;
  pid_t mFlusherProcess = 0;  // a forked child has the thread object, not the thread
  bool mStopping = false;
  Clock::duration mWindow;
  Clock::time_point mNextSweep;
  std::unordered_map<std::string, SFollowed> mFollowed;
};

// Silences a category for a scope: only emergency and fatal messages pass.
class StLogSilencer {
 public:
  explicit StLogSilencer(log4cpp::Category& category);
  ~StLogSilencer();
  StLogSilencer(const StLogSilencer&) = delete;
  StLogSilencer& operator=(const StLogSilencer&) = delete;

 private:
  log4cpp::Category& mCategory;
  SInt32 mPriority;
};

// Soft assertion of the program's own code: logs "!(condition)" with the function, the
// source file and the line, and goes on.
#define SoftAssert_(cond)                                                               \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      ULog4Cpp::Signal("!(" #cond ")", __func__, UDebugging::FileName(__FILE__), __LINE__); \
    }                                                                                   \
  } while (false)

#define SignalText_(text) ULog4Cpp::Signal((text), __func__, UDebugging::FileName(__FILE__), __LINE__)
#define ThrowCode_(code) ULog4Cpp::Throw(long(code), __func__, UDebugging::FileName(__FILE__), __LINE__)
#define ThrowIfNull_(ptr)                                                                  \
  do {                                                                                     \
    if ((ptr) == nullptr) {                                                                \
      ULog4Cpp::ThrowNull(#ptr, __func__, UDebugging::FileName(__FILE__), __LINE__);       \
    }                                                                                      \
  } while (false)

// The three squelch lines of code that must not let an exception escape. F is the function
// name; the category and priority are the caller's.
#define SquelchExceptions_(category, priority, function)                                   \
  catch (const LException& e__) {                                                          \
    (category).log((priority), ULog4CppSquelch::LExceptionText((function), e__));          \
  }                                                                                        \
  catch (const std::exception& e__) {                                                      \
    (category).log((priority), ULog4CppSquelch::StdExceptionText((function), e__));        \
  }                                                                                        \
  catch (...) {                                                                            \
    (category).log((priority), ULog4CppSquelch::UnknownText(function));                    \
  }

namespace ULog4CppSquelch {
std::string LExceptionText(const char* function, const LException& e);
std::string StdExceptionText(const char* function, const std::exception& e);
std::string UnknownText(const char* function);
}  // namespace ULog4CppSquelch
