/*
 * Sets log4cpp up with a root file appender laid out by ULog4Cpp_Layout. It also hooks the class
 * library's failure macros to Throw, ThrowNull and Signal, which build a text, log it to
 * "PowerPlant" when the debug action and error priority allow, and, for the throws, throw
 * LException carrying it. The appender merges repeats: _append keys each event in mFollowed,
 * counts repeats inside a window, and Sweep writes the counts whose windows ended. Sweep runs from
 * _append, the flusher thread, FlushRepeats and the destructor, always under mMutex.
 */
#include "foundation/ULog4Cpp.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <system_error>
#include <vector>

#include <log4cpp/FileAppender.hh>

#include "foundation/StringUtils.h"
#include "platform/powerplant/LException.h"
#include "platform/toolbox/Processes.h"
#include "platform/toolbox/TextUtils.h"

bool ULog4Cpp::sInited = false;

namespace {

// The failure hooks are in place as soon as anything of this file is linked in.
const bool sHooksInstalled = (ULog4Cpp::InstallFailureHooks(), true);

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The failure category, also for failures raised by other files' static initialisers.
log4cpp::Category& PPLog() {
  static log4cpp::Category& category = log4cpp::Category::getInstance("PowerPlant");
  return category;
}

bool IsUTF8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length. 0xC3 has top bits 110, so it gives 2. A stray
    // continuation byte such as 0x80 matches no pattern and gives 0, which rejects the text; a
    // sequence cut off at the end is rejected as well.
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      return false;
    }
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

bool FailureLoggingOn(EDebugAction action) {
  // debugAction_Nothing turns failure logging off even while the category lets errors through.
  return action != debugAction_Nothing && PPLog().isErrorEnabled();
}

}  // namespace

log4cpp::Category* gPPLog = &PPLog();

void ULog4Cpp::InstallFailureHooks() {
  UDebugging::FailureHooks hooks;
  hooks.onThrow = &ULog4Cpp::Throw;
  hooks.onThrowNull = &ULog4Cpp::ThrowNull;
  hooks.onSignal = static_cast<void (*)(const unsigned char*, const char*, const char*, long)>(
      &ULog4Cpp::Signal);
  UDebugging::SetFailureHooks(hooks);
}

void ULog4Cpp::Init(const std::string& path) {
  if (sInited) {
    return;
  }
  // sInited is set only after ReallyInit returns, so a set-up that throws is tried again by the
  // next Init.
  ReallyInit(path);
  sInited = true;
}

void ULog4Cpp::Init() { Init("log.txt"); }

void ULog4Cpp::ForceReinit(const std::string& path) {
  sInited = false;
  Init(path);
}

void ULog4Cpp::ReallyInit(const std::string& path) {
  (void)sHooksInstalled;
  InstallFailureHooks();
  // The appender and layout are handed to log4cpp as raw pointers, and the category and appender
  // take ownership of them.
  auto* appender = new ULog4Cpp_FileAppender("default", path);
  appender->setLayout(new ULog4Cpp_Layout);
  log4cpp::Category& root = log4cpp::Category::getRoot();
  root.addAppender(appender);
  root.setPriority(log4cpp::Priority::INFO);
  root.info("---- startup ----");
}

void ULog4Cpp::SetPriority(const std::string& category, log4cpp::Priority::PriorityLevel level) {
  log4cpp::Category::getInstance(category).setPriority(level);
}

std::string ULog4Cpp::ThrowText(long code, const char* function, const char* file, long line) {
  std::ostringstream text;
  text << "Throw " << SInt32(code) << " (" << char4(UInt32(code)) << ") function="
       << OrEmpty(function) << " file=" << OrEmpty(file) << " line=" << line;
  return text.str();
}

std::string ULog4Cpp::ThrowNullText(const char* name, const char* function, const char* file,
                                    long line) {
  std::ostringstream text;
  text << "Null Pointer" << " name=" << OrEmpty(name) << " function=" << OrEmpty(function)
       << " file=" << OrEmpty(file) << " line=" << line;
  return text.str();
}

std::string ULog4Cpp::SignalText(const char* message, const char* function, const char* file,
                                 long line) {
  std::ostringstream text;
  text << "Signal" << " mesage=" << '"' << OrEmpty(message) << '"' << " function="
       << OrEmpty(function) << " file=" << OrEmpty(file) << " line=" << line;
  return text.str();
}

void ULog4Cpp::Throw(long code, const char* function, const char* file, long line) {
  std::string text = ThrowText(code, function, file, line);
  if (FailureLoggingOn(UDebugging::GetDebugThrow())) {
    PPLog().error(text);
  }
  throw LException(ExceptionCode(code), text);
}

void ULog4Cpp::ThrowNull(const char* name, const char* function, const char* file, long line) {
  std::string text = ThrowNullText(name, function, file, line);
  if (FailureLoggingOn(UDebugging::GetDebugThrow())) {
    PPLog().error(text);
  }
  // ThrowNull has no code of its own, so it always throws the four-character code 'nilP'.
  throw LException(ExceptionCode(FOUR_CHAR_CODE("nilP")), text);
}

void ULog4Cpp::Signal(const char* message, const char* function, const char* file, long line) {
  if (FailureLoggingOn(UDebugging::GetDebugSignal())) {
    PPLog().error(SignalText(message, function, file, line));
  }
}

void ULog4Cpp::Signal(const unsigned char* message, const char* function, const char* file,
                      long line) {
  std::string text = message != nullptr ? p2stdstring(message) : std::string();
  Signal(text.c_str(), function, file, line);
}

std::string ULog4Cpp::AppRelativePath(const std::string& path) {
  if (path.compare(0, 3, "../") != 0) {
    return path;
  }
  std::string base = GetApplicationPath();
  if (base.empty()) {
    ThrowCode_(procNotFound);
  }
  base.erase(base.rfind('/'));  // the folder that holds the application
  std::string rest = path;
  // Each "../" drops one more folder. With the application at /a/b/App, base starts as /a/b;
  // "../../x" turns it into /a, then into the empty string, and the result is /x.
  while (rest.compare(0, 3, "../") == 0) {
    std::string::size_type slash = base.rfind('/');
    base.erase(slash == std::string::npos ? 0 : slash);
    rest.erase(0, 3);
  }
  return base + "/" + rest;
}

std::string ULog4Cpp_Layout::format(const log4cpp::LoggingEvent& event) {
  time_t seconds = event.timeStamp.getSeconds();
  char when[64] = {};
  if (ctime_r(&seconds, when) == nullptr) {
    when[0] = '\0';
  }
  // The first 19 characters of ctime_r's fixed-width line keep weekday, date and time and drop the
  // year and line feed. A failed call leaves an empty stamp.
  std::string line(when, std::min<std::size_t>(19, std::char_traits<char>::length(when)));
  line += '\t';
  line += log4cpp::Priority::getPriorityName(event.priority);
  line += "\t[";
  line += std::to_string(getpid());
  line += "]\t";
  line += event.categoryName;
  line += '\t';
  if (!event.ndc.empty()) {
    line += event.ndc;
    line += " :\t";
  }
  // Messages made of Mac Roman strings (typed quotes, ellipses) are written as UTF-8.
  line += IsUTF8(event.message) ? event.message : MacRomanToUTF8(event.message);
  line += '\n';
  return line;
}

// The window in seconds becomes a steady_clock duration, so wall-clock changes do not affect it.
ULog4Cpp_FileAppender::ULog4Cpp_FileAppender(const std::string& name, const std::string& path, double window)
    : log4cpp::FileAppender(name, path),
      mWindow(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(window))),
      mNextSweep(Clock::now() + mWindow) {}

ULog4Cpp_FileAppender::~ULog4Cpp_FileAppender() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
  }
  mWake.notify_all();
  if (mFlusher.joinable()) {
    // Only the process that started the flusher can join it. A forked child holds a joinable
    // thread object with no thread behind it, so it detaches instead.
    if (mFlusherProcess == getpid()) {
      mFlusher.join();
    } else {
      mFlusher.detach();
    }
  }
  // The flusher is stopped first, so this final sweep, which writes and erases every entry, runs
  // alone.
  FlushRepeats(true);
}

void ULog4Cpp_FileAppender::RunFlusher() {
  std::unique_lock<std::mutex> lock(mMutex);
  // The earliest due time is found again after each wake, because _append may open counts, or
  // Sweep may move windows, while the thread waits.
  while (!mStopping) {
    // The earliest window that holds a count.
    bool open = false;
    Clock::time_point due = Clock::time_point::max();
    for (const auto& [key, line] : mFollowed) {
      if (line.count != 0) {
        open = true;
        due = std::min(due, line.windowEnd);
      }
    }
    if (!open) {
      mWake.wait(lock);
    } else if (Clock::now() < due) {
      mWake.wait_until(lock, due);
    } else {
      Sweep(Clock::now(), false);
    }
  }
}

void ULog4Cpp_FileAppender::FlushRepeats(bool all) {
  std::lock_guard<std::mutex> lock(mMutex);
  Sweep(Clock::now(), all);
}

void ULog4Cpp_FileAppender::WriteCount(SFollowed& line) {
  if (line.count == 0) {
    return;
  }
  const std::string text =
      line.message + " (repeated " + std::to_string(line.count) + (line.count == 1 ? " time)" : " times)");
  line.count = 0;
  log4cpp::LoggingEvent event(line.category, text, line.ndc, line.priority);
  event.timeStamp = line.lastRepeat;
  // The count line goes straight to the base class's _append, so it is not itself keyed or merged.
  log4cpp::FileAppender::_append(event);
}

void ULog4Cpp_FileAppender::Sweep(Clock::time_point now, bool all) {
  // next starts one window ahead and drops to the earliest window still running. It becomes
  // mNextSweep, the time before which _append skips sweeping.
  Clock::time_point next = now + mWindow;
  // The counts due, in the order their windows end.
  std::vector<std::unordered_map<std::string, SFollowed>::iterator> due;
  for (auto it = mFollowed.begin(); it != mFollowed.end(); ++it) {
    if (all || now >= it->second.windowEnd) {
      due.push_back(it);
    } else {
      next = std::min(next, it->second.windowEnd);
    }
  }
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a->second.windowEnd < b->second.windowEnd; });
  for (auto it : due) {
    // An entry with an open count is kept and given a fresh window. An entry that saw no repeat is
    // erased, so the next like line is written and followed anew. With all set, every entry is
    // written and erased.
    if (!all && it->second.count != 0) {
      // A new window begins: repeats that go on are merged again.
      WriteCount(it->second);
      it->second.windowEnd = now + mWindow;
      next = std::min(next, it->second.windowEnd);
    } else {
      WriteCount(it->second);
      mFollowed.erase(it);
    }
  }
  mNextSweep = next;
}

void ULog4Cpp_FileAppender::_append(const log4cpp::LoggingEvent& event) {
  std::lock_guard<std::mutex> lock(mMutex);
  const Clock::time_point now = Clock::now();
  std::string key;
  key.reserve(event.categoryName.size() + event.ndc.size() + event.message.size() + 8);
  // Fields are joined with tabs, so two events share an entry only when priority, category,
  // context and message all match.
  key += std::to_string(event.priority);
  key += '\t';
  key += event.categoryName;
  key += '\t';
  key += event.ndc;
  key += '\t';
  key += event.message;
  auto it = mFollowed.find(key);
  // With a 1 s window, a line at 0 s is written and followed. Copies at 0.4 s and 0.7 s raise the
  // count to 2 and start the flusher. At 1 s the flusher writes "(repeated 2 times)" and opens a
  // window to 2 s. If no copy comes by then, the entry is erased.
  if (it != mFollowed.end() && (now < it->second.windowEnd || it->second.count != 0)) {
    SFollowed& line = it->second;
    ++line.count;
    line.lastRepeat = event.timeStamp;
    if (now >= line.windowEnd) {
      // The window ends with this line, which is counted in the window's line; a new
      // window begins.
      WriteCount(line);
      line.windowEnd = now + mWindow;
    } else if (line.count == 1) {
      // The count is written when its window ends, by the flusher.
      if (!mFlusher.joinable()) {
        try {
          mFlusher = std::thread(&ULog4Cpp_FileAppender::RunFlusher, this);
          mFlusherProcess = getpid();
        } catch (const std::system_error&) {
          // Without a thread the count is written with the next line or at the end.
        }
      }
      mWake.notify_all();
    }
  } else {
    // An entry whose window passed with no repeats is dropped, and this line starts a new one.
    if (it != mFollowed.end()) {
      mFollowed.erase(it);
    }
    log4cpp::FileAppender::_append(event);
    // Once kMaxFollowed entries are held, a new line is written but not followed, so each of its
    // repeats is written in full.
    if (mFollowed.size() < kMaxFollowed) {
      mFollowed.emplace(std::move(key), SFollowed{now + mWindow, 0, event.timeStamp, event.priority,
                                                  event.categoryName, event.ndc, event.message});
    }
  }
  // The windows of other lines that have passed.
  if (now >= mNextSweep) {
    Sweep(now, false);
  }
}

StLogSilencer::StLogSilencer(log4cpp::Category& category)
    : mCategory(category), mPriority(SInt32(category.getPriority())) {
  // The old level is saved as a number for the destructor to restore; 0 is log4cpp's most severe
  // value.
  mCategory.setPriority(0);
}

StLogSilencer::~StLogSilencer() { mCategory.setPriority(log4cpp::Priority::Value(mPriority)); }

namespace ULog4CppSquelch {

std::string LExceptionText(const char* function, const LException& e) {
  std::ostringstream text;
  // The error code is given both in decimal and as four characters.
  text << "LException squelched in " << OrEmpty(function) << " errorCode=" << e.GetErrorCode()
       << "('" << char4(UInt32(e.GetErrorCode())) << "') what=\"" << e.what() << '"';
  return text.str();
}

std::string StdExceptionText(const char* function, const std::exception& e) {
  std::ostringstream text;
  text << "exception squelched in " << OrEmpty(function) << " what=\"" << e.what() << '"';
  return text.str();
}

std::string UnknownText(const char* function) {
  return std::string("unknown exception squelched in ") + OrEmpty(function);
}

}  // namespace ULog4CppSquelch
