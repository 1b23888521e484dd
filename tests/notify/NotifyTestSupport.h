// Shared helpers of the notification tests: a client that records its log entries, an
// in-memory preferences store, log capture, the program's string lists, temporary folders.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include "notify/INotifyPrefsStore.h"
#include "notify/UActionThreads.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "plugins/CPluginClient.h"

namespace notifytest {

// Opens the string lists once per process.
inline void UseProgramStrings() {
  static const ResFileRefNum ref = OpenResFile(SKELVAR_NOTIFY_STRINGS, 1);
  ASSERT_NE(ref, -1) << "cannot open " << SKELVAR_NOTIFY_STRINGS;
}

struct LoggedMessage {
  std::string shortText;
  std::string longText;
  UInt8 severity;
};

// Records LogMessage calls; optionally forwards them to a handler (a message log).
class RecordingClient : public CPluginClient {
 public:
  void HandleNotify(UInt8, const char*, const char*) override {}
  SInt16 HandleSummaryModifyEntry(const char*, const char*, UInt32, const void*) override { return 0; }
  bool HandleSummaryGetEntry(const char*, const char*, UInt32*, void*, UInt8*) override { return false; }
  void LogMessage(const char* shortText, const char* longText, UInt8 severity) override {
    logged.push_back({shortText, longText != nullptr ? longText : "", severity});
    if (forward) forward(shortText, longText, severity);
  }

  std::vector<LoggedMessage> logged;
  std::function<void(const char*, const char*, UInt8)> forward;
};

// Typed blocks in memory; a block can be made unreadable or unwritable.
class MemoryPrefs : public INotifyPrefsStore {
 public:
  void ReadPreferences(ResType type, SInt16 id, Handle& outData) override {
    auto it = blocks.find({type, id});
    if (it == blocks.end()) {
      LException::Throw(resNotFound);
    }
    outData = NewHandle(Size(it->second.size()));
    if (!it->second.empty()) std::memcpy(*outData, it->second.data(), it->second.size());
  }
  void WritePreferences(ResType type, SInt16 id, Handle data) override {
    if (failWrites) LException::Throw(ioErr);
    const Size n = GetHandleSize(data);
    blocks[{type, id}].assign(reinterpret_cast<UInt8*>(*data), reinterpret_cast<UInt8*>(*data) + n);
  }

  std::map<std::pair<ResType, SInt16>, std::vector<UInt8>> blocks;
  bool failWrites = false;
};

// The lines a category writes while the capture lives.
class LogCapture {
 public:
  explicit LogCapture(const std::string& name)
      : mCategory(log4cpp::Category::getInstance(name)),
        mAppender(new log4cpp::StringQueueAppender("notifytest-" + name)),
        mPriority(mCategory.getPriority()),
        mSignal(UDebugging::GetDebugSignal()) {
    mCategory.addAppender(mAppender);
    mCategory.setPriority(log4cpp::Priority::DEBUG);
    UDebugging::SetDebugSignal(debugAction_Alert);  // failed checks are logged
  }
  ~LogCapture() {
    mCategory.removeAppender(mAppender);
    mCategory.setPriority(mPriority);
    UDebugging::SetDebugSignal(mSignal);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() {
    auto& queue = mAppender->getQueue();
    while (!queue.empty()) {
      mSeen += queue.front();
      queue.pop();
    }
    return mSeen;
  }
  bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }

 private:
  log4cpp::Category& mCategory;
  log4cpp::StringQueueAppender* mAppender;
  log4cpp::Priority::Value mPriority;
  EDebugAction mSignal;
  std::string mSeen;
};

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "notifytest-XXXXXX").string();
    mPath = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string Path(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

// Polls until done answers true or the time runs out; answers done's last word.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Lets the actions' threads (e-mail sendings, script runs) finish, giving the main thread
// idle time as the event loop does, so that their completions run.
inline bool FinishThreads(double seconds = 10) {
  return WaitFor(
      [] {
        LPeriodical::DevoteTimeToIdlers(EventRecord{});
        return UActionThreads::CountLive() == 0;
      },
      seconds);
}

// The process's file-size limit lowered to bytes while the scope lives, or until Lift.
class StFileSizeLimit {
 public:
  explicit StFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &mSaved);
    rlimit small = mSaved;
    small.rlim_cur = bytes;
    mSet = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~StFileSizeLimit() { Lift(); }
  StFileSizeLimit(const StFileSizeLimit&) = delete;
  StFileSizeLimit& operator=(const StFileSizeLimit&) = delete;

  bool Set() const { return mSet; }
  void Lift() { ::setrlimit(RLIMIT_FSIZE, &mSaved); }

 private:
  rlimit mSaved{};
  bool mSet = false;
};

}  // namespace notifytest
