/*
 * Tests the log4cpp glue: the tab-separated line layout, the failure routines that log and throw
 * for the class library, squelching and silencing, one-time Init, app-relative paths and the file
 * appender that merges repeated lines. CapturedCategory routes one category into a string queue
 * through the layout so a test reads back the exact lines, and FailureLogging sets the UDebugging
 * actions for one test. Both undo their changes in their destructors, since categories and debug
 * actions are process-wide. File tests poll the written file with WaitForLines because merged
 * counts are written when a window ends, not when a line is logged.
 */
#include "foundation/ULog4Cpp.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/NDC.hh>
#include <log4cpp/StringQueueAppender.hh>
#include <log4cpp/TimeStamp.hh>

#include "platform/powerplant/LException.h"
#include "platform/powerplant/UDebugging.h"
#include "tests/support/ForkedChild.h"

namespace {

// Collects the formatted lines of one category.
class CapturedCategory {
 public:
  // Adds the appender and turns additivity off so the lines reach no parent appenders. It also
  // sets DEBUG so every priority is captured, saving the old priority for the destructor.
  explicit CapturedCategory(const std::string& name)
      : mCategory(log4cpp::Category::getInstance(name)),
        mAppender(new log4cpp::StringQueueAppender("capture-" + name)) {
    mAppender->setLayout(new ULog4Cpp_Layout);
    mCategory.addAppender(mAppender);
    mCategory.setAdditivity(false);
    mSavedPriority = mCategory.getPriority();
    mCategory.setPriority(log4cpp::Priority::DEBUG);
  }
  // Removes the appender, sets additivity back to true and restores the saved priority. Categories
  // from getInstance are shared by name, so a later test using the same name gets it as it was.
  ~CapturedCategory() {
    mCategory.removeAppender(mAppender);
    mCategory.setAdditivity(true);
    mCategory.setPriority(mSavedPriority);
  }

  log4cpp::Category& category() { return mCategory; }

  // Drains the queue, so each call returns only the lines logged since the previous call; tests
  // rely on this to check one case at a time.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    auto& queue = mAppender->getQueue();
    while (!queue.empty()) {
      lines.push_back(queue.front());
      queue.pop();
    }
    return lines;
  }

 private:
  log4cpp::Category& mCategory;
  log4cpp::StringQueueAppender* mAppender;
  log4cpp::Priority::Value mSavedPriority;
};

// Splits on every TAB and keeps empty fields. When no TAB is left, find gives npos and substr
// takes the rest. For example "a\t\tb" gives a, an empty field and b, and an empty line gives one
// empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

// Turns failure logging on for a test and back off afterwards.
class FailureLogging {
 public:
  // Saves the current throw and signal actions before setting the test's, so the destructor can
  // put them back even when an assertion leaves the test early.
  FailureLogging(EDebugAction throwAction, EDebugAction signalAction)
      : mThrow(UDebugging::GetDebugThrow()), mSignal(UDebugging::GetDebugSignal()) {
    UDebugging::SetDebugThrow(throwAction);
    UDebugging::SetDebugSignal(signalAction);
  }
  ~FailureLogging() {
    UDebugging::SetDebugThrow(mThrow);
    UDebugging::SetDebugSignal(mSignal);
  }

 private:
  EDebugAction mThrow;
  EDebugAction mSignal;
};

}  // namespace

TEST(ULog4CppLayout, LineHoldsTimePriorityProcessCategoryAndMessage) {
  CapturedCategory capture("LayoutTest");
  // The message's own TAB is not escaped, so it splits into a sixth field.
  capture.category().warn("two\tparts");
  std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  ASSERT_EQ(line.back(), '\n');
  // The trailing newline is cut first so the last field holds only the message.
  std::vector<std::string> fields = SplitTabs(line.substr(0, line.size() - 1));
  // time, priority, [pid], category, and a message that keeps its own TAB
  ASSERT_EQ(fields.size(), 6u);
  // The time field is 19 characters, with spaces at 3 and 7 and colons at 13 and 16: the shape of
  // the first 19 characters of ctime_r output, which the flush test below compares against.
  EXPECT_EQ(fields[0].size(), 19u);
  EXPECT_EQ(fields[0][3], ' ');
  EXPECT_EQ(fields[0][7], ' ');
  EXPECT_EQ(fields[0][13], ':');
  EXPECT_EQ(fields[0][16], ':');
  EXPECT_EQ(fields[1], "WARN");
  EXPECT_EQ(fields[2], "[" + std::to_string(getpid()) + "]");
  EXPECT_EQ(fields[3], "LayoutTest");
  EXPECT_EQ(fields[4], "two");
  EXPECT_EQ(fields[5], "parts");
}

TEST(ULog4CppLayout, NestedContextComesBeforeTheMessage) {
  CapturedCategory capture("LayoutNdcTest");
  // The pushed context is written between the category and the message, followed by " :". After
  // pop the line has no context field.
  log4cpp::NDC::push("request 7");
  capture.category().info("hello");
  log4cpp::NDC::pop();
  capture.category().debug("plain");
  std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // substr(19) skips the time, which changes from run to run.
  EXPECT_EQ(lines[0].substr(19), "\tINFO\t[" + std::to_string(getpid()) +
                                     "]\tLayoutNdcTest\trequest 7 :\thello\n");
  EXPECT_EQ(lines[1].substr(19),
            "\tDEBUG\t[" + std::to_string(getpid()) + "]\tLayoutNdcTest\tplain\n");
}

TEST(ULog4CppLayout, MacRomanMessagesAreWrittenAsUTF8AndUTF8StaysAsItIs) {
  CapturedCategory capture("LayoutTextTest");
  struct Case {
    std::string message;
    std::string written;
  };
  // Mac Roman bytes are converted to UTF-8 characters, valid UTF-8 is left alone, and ASCII is
  // unchanged. The last case is a UTF-8 sequence cut short; since it is not valid UTF-8, it is
  // converted byte by byte like the first case.
  for (const Case& c : {Case{"\xD2quoted\xD3 \xC9", "\u201Cquoted\u201D \u2026"},   // Mac Roman
                        Case{"\u201Calready\u201D", "\u201Calready\u201D"},           // UTF-8
                        Case{"plain", "plain"}, Case{"cut \xE2\x80", "cut \u201A\u00C4"}}) {
    capture.category().info(c.message);
    // Lines drains the queue, so each case sees only its own line.
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string tail = "\tLayoutTextTest\t" + c.written + "\n";
    ASSERT_GE(lines[0].size(), tail.size());
    // Only the tail from the category on is compared; streaming the message names the failing
    // case.
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << c.message;
  }
}

TEST(ULog4CppFailure, ThrowLogsAndThrowsTheCodeWithItsText) {
  // The failure routines log to the PowerPlant category, so capturing that name catches their
  // lines.
  CapturedCategory capture("PowerPlant");
  FailureLogging on(debugAction_Debugger, debugAction_Debugger);
  struct Case {
    long code;
    const char* text;
  };
  const Case cases[] = {
      {FOUR_CHAR_CODE("nilP"), "Throw 1852402768 (nilP) function=Load file=Prefs.cpp line=42"},
      {-1708, "Throw -1708 (?\?\?T) function=Load file=Prefs.cpp line=42"},
      {0, "Throw 0 (?\?\?\?) function=Load file=Prefs.cpp line=42"},
  };
  for (const Case& c : cases) {
    try {
      ULog4Cpp::Throw(c.code, "Load", "Prefs.cpp", 42);
      FAIL() << "Throw returned";
    } catch (const LException& e) {
      EXPECT_EQ(e.GetErrorCode(), ExceptionCode(c.code));
      // what() carries the same text that is logged.
      EXPECT_STREQ(e.what(), c.text);
    }
    std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\tERROR\t"), std::string::npos);
    // The logged message is the exception text at ERROR priority.
    EXPECT_NE(lines[0].find(std::string("\tPowerPlant\t") + c.text + "\n"), std::string::npos);
  }
}

TEST(ULog4CppFailure, WithThrowLoggingOffThrowStillThrowsButLogsNothing) {
  CapturedCategory capture("PowerPlant");
  // With both actions set to nothing, Throw and ThrowNull still throw but Signal only returns, and
  // none of them logs.
  FailureLogging off(debugAction_Nothing, debugAction_Nothing);
  EXPECT_THROW(ULog4Cpp::Throw(FOUR_CHAR_CODE("asrt"), "F", "f.cpp", 1), LException);
  EXPECT_THROW(ULog4Cpp::ThrowNull("p", "F", "f.cpp", 1), LException);
  ULog4Cpp::Signal("x", "F", "f.cpp", 1);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(ULog4CppFailure, ThrowNullAndSignalTexts) {
  CapturedCategory capture("PowerPlant");
  FailureLogging on(debugAction_Debugger, debugAction_Debugger);
  try {
    ULog4Cpp::ThrowNull("macControlH", "Draw", "Pane.cpp", 7);
    FAIL() << "ThrowNull returned";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), ExceptionCode(FOUR_CHAR_CODE("nilP")));
    EXPECT_STREQ(e.what(), "Null Pointer name=macControlH function=Draw file=Pane.cpp line=7");
  }
  ULog4Cpp::Signal("!(inIndex < m_nCount)", "GetItem", "List.cpp", 12);
  // A length-prefixed (Pascal) string: its first byte counts the four characters after it, and
  // Signal prints only those.
  const unsigned char pascal[] = "\x04!(0)";
  ULog4Cpp::Signal(pascal, "Add", "ArrayEx.h", 3);
  std::vector<std::string> lines = capture.Lines();
  // Three lines: the ThrowNull's, then one for each Signal call.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("\tSignal mesage=\"!(inIndex < m_nCount)\" function=GetItem "
                          "file=List.cpp line=12\n"),
            std::string::npos);
  EXPECT_NE(lines[2].find("\tSignal mesage=\"!(0)\" function=Add file=ArrayEx.h line=3\n"),
            std::string::npos);
}

TEST(ULog4CppFailure, ClassLibraryMacrosEndInTheFailureRoutines) {
  CapturedCategory capture("PowerPlant");
  FailureLogging on(debugAction_Debugger, debugAction_Debugger);
  try {
    // The macros supply the enclosing function name and the source file's base name; inside a
    // gtest TEST the function is TestBody.
    Throw_(FOUR_CHAR_CODE("asrt"));
    FAIL() << "Throw_ returned";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), ExceptionCode(FOUR_CHAR_CODE("asrt")));
    EXPECT_NE(std::string(e.what()).find("(asrt) function=TestBody file=ULog4CppTest.cpp line="),
              std::string::npos);
  }
  // A false condition is signalled with its source text as the message.
  SignalIfNot_(1 == 2);
  std::vector<std::string> lines = capture.Lines();
  // The first line is Throw_'s and the second is SignalIfNot_'s.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("Signal mesage=\"1 == 2\" function=TestBody file=ULog4CppTest.cpp"),
            std::string::npos);
}

TEST(ULog4CppFailure, SquelchLines) {
  CapturedCategory capture("SquelchTest");
  auto run = [&](auto thrower) {
    try {
      thrower();
    }
    // The macro supplies the catch clauses for the try above, so no semicolon follows. Each kind
    // of exception is logged in the given category at the given priority, naming the place where
    // it was caught.
    SquelchExceptions_(capture.category(), log4cpp::Priority::DEBUG, "TimerCallback")
  };
  // The three throwers cover the three clauses: an LException with code and text, a std::exception
  // with what(), and anything else.
  run([] { throw LException(-108, std::string("out of memory")); });
  run([] { throw std::runtime_error("boom"); });
  run([] { throw 7; });
  std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u);
  // The code is shown in decimal and again as four characters, here all '?'.
  EXPECT_NE(lines[0].find("\tLException squelched in TimerCallback errorCode=-108('?\?\?\?') "
                          "what=\"out of memory\"\n"),
            std::string::npos);
  EXPECT_NE(lines[1].find("\texception squelched in TimerCallback what=\"boom\"\n"),
            std::string::npos);
  EXPECT_NE(lines[2].find("\tunknown exception squelched in TimerCallback\n"), std::string::npos);
}

TEST(ULog4Cpp, SilencerDropsErrorsAndRestoresThePriority) {
  CapturedCategory capture("SilencedTest");
  {
    // The silencer drops the priority to 0, the most severe level in log4cpp, so error and
    // everything less severe is not logged.
    StLogSilencer silence(capture.category());
    EXPECT_EQ(capture.category().getPriority(), 0);
    capture.category().error("dropped");
    {
      // A nested silencer saves 0 and restores 0, so the outer one stays in force after it.
      StLogSilencer again(capture.category());
      capture.category().error("dropped too");
    }
    EXPECT_EQ(capture.category().getPriority(), 0);
  }
  // The outer silencer restores the DEBUG that CapturedCategory set.
  EXPECT_EQ(capture.category().getPriority(), log4cpp::Priority::DEBUG);
  capture.category().error("kept");
  std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("kept"), std::string::npos);
}

// In a child: Init works once a process, and this one's must not keep a file of a
// removed folder open for the rest of the tests.
TEST(ULog4Cpp, InitOpensTheFileOnceAndWritesTheStartLine) {
  char folder[] = "/tmp/skelvar-log-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string first = std::string(folder) + "/first.log";
  std::string second = std::string(folder) + "/second.log";
  const pid_t child = forked::Fork([&] {
    ULog4Cpp::Init(first);
    // The second Init is ignored, so second.log must never be created.
    ULog4Cpp::Init(second);
    log4cpp::Category::getInstance("InitTest").info("after init");
  });
  ASSERT_GE(child, 0);
  // value_or(-1) turns a missing exit status into a failure; 0 means the child finished its calls
  // normally.
  EXPECT_EQ(forked::Wait(child).value_or(-1), 0) << "the child's end";

  std::ifstream in(first);
  std::stringstream text;
  text << in.rdbuf();
  std::string contents = text.str();
  // The startup line has an empty category field, hence two TABs, and carries the child's pid.
  EXPECT_NE(contents.find("\tINFO\t[" + std::to_string(child) + "]\t\t---- startup ----\n"),
            std::string::npos);
  EXPECT_NE(contents.find("\tInitTest\tafter init\n"), std::string::npos);
  // find and rfind agree only if the startup line appears once.
  EXPECT_EQ(contents.find("---- startup ----"), contents.rfind("---- startup ----"));
  EXPECT_NE(access(first.c_str(), F_OK), -1);
  EXPECT_EQ(access(second.c_str(), F_OK), -1);
  std::remove(first.c_str());
  rmdir(folder);
}

TEST(ULog4Cpp, SetPriorityRaisesOneCategory) {
  ULog4Cpp::SetPriority("SetPriorityTest", log4cpp::Priority::DEBUG);
  EXPECT_EQ(log4cpp::Category::getInstance("SetPriorityTest").getPriority(),
            log4cpp::Priority::DEBUG);
}

TEST(ULog4Cpp, AppRelativePathResolvesLeadingParentsOnly) {
  // Only leading ".." parts are resolved against the executable's folder; a ".." later in the path
  // and an absolute path come back unchanged.
  EXPECT_EQ(ULog4Cpp::AppRelativePath("a/../b"), "a/../b");
  EXPECT_EQ(ULog4Cpp::AppRelativePath("/abs"), "/abs");
  char self[4096] = {};
  // readlink adds no NUL; the buffer is zeroed and one byte kept free so the result stays
  // terminated.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string folder(self, std::size_t(n));
  // Drops the executable's name, leaving its folder. For /opt/app/bin/tests this gives folder
  // /opt/app/bin, parent /opt/app and grandparent /opt, so "../x.txt" should become
  // /opt/app/x.txt.
  folder.erase(folder.rfind('/'));
  std::string parent = folder.substr(0, folder.rfind('/'));
  std::string grandparent = parent.substr(0, parent.rfind('/'));
  EXPECT_EQ(ULog4Cpp::AppRelativePath("../x.txt"), parent + "/x.txt");
  EXPECT_EQ(ULog4Cpp::AppRelativePath("../../y/z"), grandparent + "/y/z");
}

namespace {

// Priority and message of each line of the file.
std::vector<std::string> PriorityAndMessage(const std::string& path) {
  // Keeps field 1, the priority, and field 4, the message up to any TAB of its own. A line with
  // fewer than five fields is kept with a marker so that a comparison shows it.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = SplitTabs(line);
    lines.push_back(fields.size() >= 5 ? fields[1] + " " + fields[4] : "<malformed> " + line);
  }
  return lines;
}

// Waits until the file has at least count lines.
bool WaitForLines(const std::string& path, size_t count, double seconds = 10) {
  // Rereads the whole file every 5 ms until it has count lines or the deadline passes; false means
  // the lines never came.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (PriorityAndMessage(path).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

// Repeated lines merge as repeated alerts do: the first is written, the rest of its window
// only counted; when the window has passed one line tells the count; other priorities and
// texts are lines of their own. A burst of a thousand costs two lines.
TEST(ULog4CppFileAppender, RepeatedLinesMergeWithACount) {
  char folder[] = "/tmp/ulog4cpp-merge-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/log.txt";
  // The third argument sets the merge window; the category takes the appender below.
  auto* appender = new ULog4Cpp_FileAppender("merge-test", path, 1.0);
  appender->setLayout(new ULog4Cpp_Layout);
  log4cpp::Category& category = log4cpp::Category::getInstance("MergeTest");
  // Additivity off keeps these lines out of the root's appenders; it is set back at the end.
  category.setAdditivity(false);
  category.setPriority(log4cpp::Priority::DEBUG);
  category.addAppender(appender);

  category.info("other");
  // Trace: the ERROR line is written at i=0 and the other 999 are counted. The WARN line, with the
  // same text but another priority, is logged at i=0,100,...,900, so one is written and 9 are
  // counted.
  for (int i = 0; i < 1000; ++i) {
    category.error("mail failed");
    if (i % 100 == 0) category.warn("mail failed");
  }
  // Right after the burst, only the first of each line is in the file; the counts wait for their
  // windows.
  EXPECT_EQ(PriorityAndMessage(path), (std::vector<std::string>{"INFO other", "ERROR mail failed", "WARN mail failed"}));

  // The counts come as their windows end, in that order; the line without a repeat ends
  // its window with nothing to tell.
  const std::vector<std::string> counted{"INFO other", "ERROR mail failed", "WARN mail failed",
                                         "ERROR mail failed (repeated 999 times)", "WARN mail failed (repeated 9 times)"};
  // Each count is written when its window ends, ERROR's before WARN's since its window opened
  // first.
  EXPECT_TRUE(WaitForLines(path, counted.size())) << "the counts were not written as their windows ended";
  EXPECT_EQ(PriorityAndMessage(path), counted);
  // Writing a count opens a new window for that line, so this repeat is only counted.
  category.error("mail failed");  // in the window that began with the count
  category.info("other");         // its window passed without a repeat: a line of its own
  // The first "last" is written and the other two are counted.
  for (int i = 0; i < 3; ++i) category.debug("last");
  // Removing the appender writes the counts still open: ERROR's one repeat, then DEBUG's two, in
  // the order their windows opened. A single repeat reads "1 time".
  category.removeAppender(appender);  // the appender goes, with the counts still open
  EXPECT_EQ(PriorityAndMessage(path),
            (std::vector<std::string>{"INFO other", "ERROR mail failed", "WARN mail failed",
                                      "ERROR mail failed (repeated 999 times)", "WARN mail failed (repeated 9 times)",
                                      "INFO other", "DEBUG last", "ERROR mail failed (repeated 1 time)",
                                      "DEBUG last (repeated 2 times)"}));
  // Restores the category for later users of the same name.
  category.setAdditivity(true);
  std::remove(path.c_str());
  rmdir(folder);
}

// A count is written when its window ends, with no other line to bring it and the appender
// still there, stamped with the time of the repeats (not of its writing); threads that log
// the same line at once are all counted.
TEST(ULog4CppFileAppender, ACountIsWrittenWhenItsWindowEndsWithTheTimeOfTheRepeats) {
  char folder[] = "/tmp/ulog4cpp-flush-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/log.txt";
  auto* appender = new ULog4Cpp_FileAppender("flush-test", path, 2.5);
  appender->setLayout(new ULog4Cpp_Layout);
  log4cpp::Category& category = log4cpp::Category::getInstance("FlushTest");
  category.setAdditivity(false);
  category.setPriority(log4cpp::Priority::DEBUG);
  category.addAppender(appender);

  // The seconds of the clock log4cpp stamps events with: time() reads a coarser clock, which
  // at a second's turn can still give the second before.
  const auto now = [] { return log4cpp::TimeStamp().getSeconds(); };
  const time_t before = now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&category] {
      for (int i = 0; i < 50; ++i) category.error("link down");
    });
  }
  for (std::thread& thread : threads) thread.join();
  const time_t after = now();
  // The file is read and everything is removed before any ASSERT, because a failing ASSERT returns
  // from the test and would skip the cleanup.
  const bool written = WaitForLines(path, 2);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  category.removeAppender(appender);
  category.setAdditivity(true);
  std::remove(path.c_str());
  rmdir(folder);

  ASSERT_TRUE(written) << "the count waited for another line";
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> fields = SplitTabs(lines[1]);
  ASSERT_GE(fields.size(), 5u) << lines[1];
  EXPECT_EQ(fields[4], "link down (repeated 199 times)");
  bool stampedAtTheRepeats = false;
  // The count line passes if its time equals the ctime_r form of any second from before to after,
  // which brackets the repeats; ctime_r's first 19 characters match the layout's time field.
  for (time_t t = before; t <= after; ++t) {
    char when[64] = {};
    ctime_r(&t, when);
    stampedAtTheRepeats = stampedAtTheRepeats || fields[0] == std::string(when, 19);
  }
  EXPECT_TRUE(stampedAtTheRepeats) << lines[1];
}
