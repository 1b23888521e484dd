// The self-test runner: runs a suite, shows one progress character per event on standard
// error and prints the summary on standard output. A case that skips itself (it needs
// rights the run lacks) shows "S" and is listed after the summary with its reason; it
// counts as neither passed nor failed.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <cppunit/Test.h>
#include <cppunit/TestCase.h>
#include <cppunit/TestFailure.h>
#include <cppunit/TestResult.h>
#include <cppunit/TestSuite.h>

class UnitTestMain {
 public:
  // Takes test over, runs the cases that the filter in the environment variable
  // kFilterVariable selects (every case without one), prints the summary and deletes
  // test. True when no case failed or had an error.
  static bool main(CppUnit::Test* test);
  // The same with the filter given: names of cases ("Suite::case") or of suites,
  // separated by commas, selecting those; with "-" in front, every case but those. A
  // filter with a name that names nothing, or that selects no case, fails the run without
  // running any, so that a misspelt name is never a pass.
  static bool main(CppUnit::Test* test, const std::string& filter);
  static constexpr const char* kFilterVariable = "SKELVAR_SELFTEST_FILTER";
  // A new, empty suite named "UnitTestMain".
  static CppUnit::TestSuite* suite();

  class MyTestResult : public CppUnit::TestResult {
   public:
    MyTestResult();
    ~MyTestResult() override;
    MyTestResult(const MyTestResult&) = delete;
    MyTestResult& operator=(const MyTestResult&) = delete;

    // "." on standard error, then the case is counted.
    void startTest(CppUnit::Test* test) override;
    // Record the case with its exception (taken over), then "E" or "F".
    void addError(CppUnit::Test* test, CppUnit::Exception* e) override;
    void addFailure(CppUnit::Test* test, CppUnit::Exception* e) override;
    // A case that skipped itself, with the reason; then "S".
    void addSkip(CppUnit::Test* test, const std::string& reason);
    // Contains whatever a case throws: the framework's assertion exception is a failure,
    // a skip (SelfTest::Skipped) a skip, anything else an error.
    bool protect(const CppUnit::Functor& functor, CppUnit::Test* test,
                 const std::string& shortDescription) override;

    int runTests() const { return mRunTests; }
    int testErrors() const { return int(mErrors.size()); }
    int testFailures() const { return int(mFailures.size()); }
    int testSkips() const { return int(mSkips.size()); }
    bool wasSuccessful() const { return mErrors.empty() && mFailures.empty(); }

    // Header, then the errors, then the failures, then the skipped cases.
    void print(std::ostream& out) const;
    void printHeader(std::ostream& out) const;
    void printErrors(std::ostream& out) const;
    void printFailures(std::ostream& out) const;
    void printSkips(std::ostream& out) const;

   private:
    void bottleneck(const char* singular, const char* plural,
                    const std::vector<CppUnit::TestFailure*>& list, std::ostream& out) const;

    int mRunTests = 0;
    std::vector<CppUnit::TestFailure*> mErrors;
    std::vector<CppUnit::TestFailure*> mFailures;
    std::vector<std::pair<std::string, std::string>> mSkips;  // case name, reason
  };

  class OneTest : public CppUnit::TestCase {
   public:
    OneTest() : CppUnit::TestCase("OneTest") {}
    static CppUnit::Test* suite();
    void test01() {}
  };
};
