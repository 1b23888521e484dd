/*
 * Runs small CppUnit suites through UnitTestMain::main with cerr and cout captured, then compares
 * the progress line and the summary against exact text. Each case is one SampleTest method with a
 * single outcome: a pass, a failed assertion, an exception of some kind, or a skip. The progress
 * line gets a dot as each case starts and a letter after a case that fails (F), errs (E) or skips
 * (S). For example, pass, fail, pass gives ". .F ." written as "..F.". Filters reach main either
 * as an argument or through the environment variable named by kFilterVariable.
 */
#include "selftest/UnitTestMain.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <cppunit/TestCaller.h>
#include <cppunit/TestSuite.h>
#include <gtest/gtest.h>

#include "platform/powerplant/LException.h"
#include "selftest/SelfTestAssert.h"

namespace {

// Each method produces exactly one outcome that UnitTestMain must report.
class SampleTest : public CppUnit::TestCase {
 public:
  SampleTest() : CppUnit::TestCase("SampleTest") {}
  void testPass() { SELFTEST_ASSERT(1 + 1 == 2); }
  void testFail() { SELFTEST_ASSERT(1 + 1 == 3); }
  void testFailMessage() { SELFTEST_FAIL("MakeNewDocument() returned NULL"); }
  void testStdError() { throw std::runtime_error("disk full"); }
  void testLException() { throw LException(-43, std::string("Throw -43 (???U) function=Open")); }
  void testUnknown() { throw 42; }
  void testSkip() { SELFTEST_SKIP("needs root; as root, run: setcap cap_net_raw+ep /x"); }
  // A handler for standard exceptions inside the case must not take the skip for one.
  void testSkipThroughHandler() {
    try {
      SELFTEST_SKIP("no rights");
    } catch (const std::exception&) {
      SELFTEST_FAIL("the skip was caught as an error");
    }
  }
};

// Runs a suite through UnitTestMain::main and collects what it writes.
struct RunOutput {
  bool ok = false;
  std::string progress;
  std::string summary;
};

// Both stream buffers are restored before the captured text is read. Progress comes from cerr and
// the summary from cout. With no filter, the overload without a filter argument runs.
RunOutput RunSuite(CppUnit::TestSuite* suite, const std::string* filter = nullptr) {
  std::ostringstream err;
  std::ostringstream out;
  std::streambuf* savedErr = std::cerr.rdbuf(err.rdbuf());
  std::streambuf* savedOut = std::cout.rdbuf(out.rdbuf());
  RunOutput run;
  run.ok = filter != nullptr ? UnitTestMain::main(suite, *filter) : UnitTestMain::main(suite);
  std::cerr.rdbuf(savedErr);
  std::cout.rdbuf(savedOut);
  run.progress = err.str();
  run.summary = out.str();
  return run;
}

// Nests the cases in a "SampleTest" suite inside a "UnitTestMain" suite, so a filter can name
// either suite as well as a case.
CppUnit::TestSuite* Suite(std::initializer_list<std::pair<const char*, void (SampleTest::*)()>> cases) {
  auto* suite = new CppUnit::TestSuite("UnitTestMain");
  auto* sub = new CppUnit::TestSuite("SampleTest");
  for (const auto& c : cases) {
    sub->addTest(new CppUnit::TestCaller<SampleTest>(c.first, c.second));
  }
  suite->addTest(sub);
  return suite;
}

}  // namespace

TEST(UnitTestMain, PassingRunPrintsOk) {
  RunOutput run = RunSuite(Suite({{"SampleTest::testPass", &SampleTest::testPass},
                            {"SampleTest::testPass2", &SampleTest::testPass}}));
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.progress, "..");
  EXPECT_EQ(run.summary, "\nOK (2 tests)\n");
}

TEST(UnitTestMain, FailuresAndErrorsAreListedSeparately) {
  RunOutput run = RunSuite(Suite({{"SampleTest::testPass", &SampleTest::testPass},
                            {"SampleTest::testFail", &SampleTest::testFail},
                            {"SampleTest::testPass2", &SampleTest::testPass},
                            {"SampleTest::testStdError", &SampleTest::testStdError},
                            {"SampleTest::testPass3", &SampleTest::testPass},
                            {"SampleTest::testLException", &SampleTest::testLException},
                            {"SampleTest::testUnknown", &SampleTest::testUnknown},
                            {"SampleTest::testFailMessage", &SampleTest::testFailMessage}}));
  EXPECT_FALSE(run.ok);
  // Pass, fail, pass, std error, pass, LException, unknown, fail message gives ". .F . .E . .E .E
  // .F".
  EXPECT_EQ(run.progress, "..F..E..E.E.F");
  // Errors are listed before failures, each in run order. The text comes from what() for std
  // errors, from the LException's message, and is "unknown exception" for throw 42.
  EXPECT_EQ(run.summary,
            "\n!!!FAILURES!!!\nTest Results:\n"
            "Run:  8   Failures: 2   Errors: 3\n"
            "There were 3 errors: \n"
            "1) test=TestCaller SampleTest::testStdError err=\"disk full\"\n"
            "2) test=TestCaller SampleTest::testLException err=\"Throw -43 (???U) function=Open\"\n"
            "3) test=TestCaller SampleTest::testUnknown err=\"unknown exception\"\n"
            "There were 2 failures: \n"
            "1) test=TestCaller SampleTest::testFail err=\"1 + 1 == 3\"\n"
            "2) test=TestCaller SampleTest::testFailMessage err=\"MakeNewDocument() returned NULL\"\n");
}

TEST(UnitTestMain, SingleEntriesUseTheSingularTitle) {
  RunOutput run = RunSuite(Suite({{"SampleTest::testFail", &SampleTest::testFail},
                            {"SampleTest::testPass", &SampleTest::testPass}}));
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.summary,
            "\n!!!FAILURES!!!\nTest Results:\n"
            "Run:  2   Failures: 1   Errors: 0\n"
            "There was 1 failure: \n"
            "1) test=TestCaller SampleTest::testFail err=\"1 + 1 == 3\"\n");
  // The error title also takes the singular form when there is just one error.
  RunOutput errors = RunSuite(Suite({{"SampleTest::testUnknown", &SampleTest::testUnknown}}));
  EXPECT_NE(errors.summary.find("There was 1 error: \n1) test=TestCaller SampleTest::testUnknown"),
            std::string::npos);
}

TEST(UnitTestMain, OneTestIsASuiteOfOneEmptyCase) {
  RunOutput run = RunSuite([] {
    auto* suite = UnitTestMain::suite();
    // OneTest::suite adds exactly one case, which passes, so the count is 1.
    suite->addTest(UnitTestMain::OneTest::suite());
    return suite;
  }());
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.summary, "\nOK (1 tests)\n");
}

TEST(UnitTestMain, SkippedCasesAreListedWithTheirReasonAndDoNotFailTheRun) {
  RunOutput run =
      RunSuite(Suite({{"SampleTest::testPass", &SampleTest::testPass},
                      {"SampleTest::testSkip", &SampleTest::testSkip},
                      {"SampleTest::testSkipThroughHandler", &SampleTest::testSkipThroughHandler}}));
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.progress, "..S.S");
  // A run with skips but no failures is OK. Its summary counts the passed and the skipped cases
  // apart and lists each skip with its reason.
  EXPECT_EQ(
      run.summary,
      "\nOK (1 tests passed, 2 skipped)\n"
      "There were 2 skipped tests: \n"
      "1) test=TestCaller SampleTest::testSkip skipped: needs root; as root, run: setcap cap_net_raw+ep /x\n"
      "2) test=TestCaller SampleTest::testSkipThroughHandler skipped: no rights\n");

  // A skip beside a failure: the run fails and lists both.
  RunOutput mixed = RunSuite(Suite(
      {{"SampleTest::testSkip", &SampleTest::testSkip}, {"SampleTest::testFail", &SampleTest::testFail}}));
  EXPECT_FALSE(mixed.ok);
  // Beside a failure, the skip count joins the results line and the skips are listed after the
  // failures.
  EXPECT_EQ(mixed.summary,
            "\n!!!FAILURES!!!\nTest Results:\n"
            "Run:  2   Failures: 1   Errors: 0   Skipped: 1\n"
            "There was 1 failure: \n"
            "1) test=TestCaller SampleTest::testFail err=\"1 + 1 == 3\"\n"
            "There was 1 skipped test: \n"
            "1) test=TestCaller SampleTest::testSkip skipped: needs root; as root, run: setcap "
            "cap_net_raw+ep /x\n");
}

TEST(UnitTestMain, AFilterSelectsCasesBySuiteOrCaseName) {
  struct Case {
    const char* filter;
    bool ok;
    const char* progress;
    const char* refusal;  // the summary of a filter that runs nothing
  };
  // Names are separated by commas and an empty filter runs every case. A leading '-' excludes
  // every listed name, so "-testFail,testSkip" leaves only the pass. A name must match a whole
  // case or suite name, so "SampleTest::testPas" is refused. A filter that selects nothing, or
  // that names something unknown even in an exclusion list, runs nothing and fails.
  const Case cases[] = {
      {"", false, "..F.S", nullptr},
      {"SampleTest::testSkip", true, ".S", nullptr},
      {"SampleTest::testFail,SampleTest::testPass", false, "..F", nullptr},
      {"-SampleTest::testFail", true, "..S", nullptr},
      {"-SampleTest::testFail,SampleTest::testSkip", true, ".", nullptr},
      {"SampleTest", false, "..F.S", nullptr},
      {"UnitTestMain", false, "..F.S", nullptr},
      {"-SampleTest", false, "", "\" selects no case\n"},
      {"SampleTest::testPas", false, "", "\": no case or suite is named \"SampleTest::testPas\"\n"},
      {"-SampleTest::testFail,Nope", false, "", "\": no case or suite is named \"Nope\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const std::string filter = c.filter;
    RunOutput run = RunSuite(Suite({{"SampleTest::testPass", &SampleTest::testPass},
                                    {"SampleTest::testFail", &SampleTest::testFail},
                                    {"SampleTest::testSkip", &SampleTest::testSkip}}),
                             &filter);
    EXPECT_EQ(run.ok, c.ok);
    EXPECT_EQ(run.progress, c.progress);
    if (c.refusal != nullptr) {
      // A refusal prints the variable name and the filter as given, followed by the reason.
      EXPECT_EQ(run.summary, "\nself-test filter SKELVAR_SELFTEST_FILTER=\"" + filter + c.refusal);
    }
  }
}

TEST(UnitTestMain, TheFilterComesFromTheEnvironment) {
  // Without a filter argument, main reads the filter from this variable. It is unset right after
  // the run so later tests see no filter.
  ASSERT_EQ(setenv(UnitTestMain::kFilterVariable, "-SampleTest::testFail", 1), 0);
  RunOutput run = RunSuite(Suite(
      {{"SampleTest::testPass", &SampleTest::testPass}, {"SampleTest::testFail", &SampleTest::testFail}}));
  unsetenv(UnitTestMain::kFilterVariable);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.summary, "\nOK (1 tests)\n");
}
