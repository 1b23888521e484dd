/*
 * Runs a CppUnit test tree and reports the result. main takes the tree over, can narrow it with a
 * filter read from the environment or passed in, runs it into a MyTestResult and prints that
 * result. Select walks the tree depth first and collects the leaf cases the filter picks into a
 * CSelectedCases, which points at them without owning them. During the run, MyTestResult writes
 * one progress character per event to standard error and keeps the errors, failures and skips. Its
 * protect sorts each exception a case throws into one of those three. After the run, print writes
 * the summary and the lists to standard output.
 */
#include "selftest/UnitTestMain.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cppunit/Exception.h>
#include <cppunit/Message.h>
#include <cppunit/Protector.h>
#include <cppunit/TestCaller.h>
#include <cppunit/TestComposite.h>

#include "foundation/ULog4Cpp.h"
#include "selftest/SelfTestAssert.h"

namespace {
// Fetched once at load. startTest writes to it only when its debug level is on, so a normal run
// never builds the message string.
log4cpp::Category* gUnitTestMainLog = &log4cpp::Category::getInstance("UnitTestMain");

// The cases a filter selected, in the order of the tree; their owner stays the tree.
class CSelectedCases : public CppUnit::TestComposite {
 public:
  // Takes the raw pointers Select found; they still belong to the tree main holds in owned, which
  // is declared before this object there and so is destroyed after it.
  CSelectedCases(const std::string& name, std::vector<CppUnit::Test*> cases)
      : CppUnit::TestComposite(name), mCases(std::move(cases)) {}
  int getChildTestCount() const override { return int(mCases.size()); }

 protected:
  // The index is not checked, so callers must keep it below getChildTestCount().
  CppUnit::Test* doGetChildTestAt(int index) const override { return mCases[std::size_t(index)]; }

 private:
  std::vector<CppUnit::Test*> mCases;
};

// Walks the tree; a case is named by itself or by any suite above it. Marks the names
// that named something.
void Select(CppUnit::Test* test, std::vector<std::string>& path, const std::vector<std::string>& names,
            bool exclude, std::vector<bool>& used, std::vector<CppUnit::Test*>& out) {
  // path holds the names from the root down to test, so a leaf can be matched by any enclosing
  // suite; the pop_back at the end keeps path right for the next sibling.
  path.push_back(test->getName());
  // Only leaves are collected; a suite is walked but never put in out.
  if (test->getChildTestCount() == 0) {
    bool named = false;
    // Every name is checked even after a match, so each name that names this case is marked used;
    // stopping early would later report that name as naming nothing.
    for (std::size_t i = 0; i < names.size(); ++i) {
      for (const std::string& step : path) {
        if (step == names[i]) {
          named = true;
          used[i] = true;
        }
      }
    }
    // Include mode keeps named cases and exclude mode keeps the rest: named and not excluding
    // keeps the case, named and excluding drops it, unnamed and excluding keeps it.
    if (named != exclude) {
      out.push_back(test);
    }
  } else {
    // Children are visited in index order, so out keeps the tree's order.
    for (int i = 0; i < test->getChildTestCount(); ++i) {
      Select(test->getChildTestAt(i), path, names, exclude, used, out);
    }
  }
  path.pop_back();
}

}  // namespace

bool UnitTestMain::main(CppUnit::Test* test) {
  const char* filter = std::getenv(kFilterVariable);
  // With the variable unset, the empty filter runs every case.
  return main(test, filter != nullptr ? filter : "");
}

bool UnitTestMain::main(CppUnit::Test* test, const std::string& filter) {
  // Owned from here on, so the tree is deleted on every return, including the early returns for a
  // bad filter.
  std::unique_ptr<CppUnit::Test> owned(test);
  std::unique_ptr<CppUnit::Test> selected;
  if (!filter.empty()) {
    // Only a leading minus switches to exclude mode; it is stripped before the split, so "-A,B"
    // leaves out both A and B.
    const bool exclude = filter.front() == '-';
    std::vector<std::string> names;
    std::istringstream list(filter.substr(exclude ? 1 : 0));
    for (std::string name; std::getline(list, name, ',');) {
      // Empty pieces are dropped, so ",A,,B," gives the names A and B. A filter of only "-" leaves
      // no names and keeps every case, while "," keeps none and fails below.
      if (!name.empty()) {
        names.push_back(name);
      }
    }
    std::vector<CppUnit::Test*> cases;
    std::vector<std::string> path;
    // One flag per name, in the same order as names, set as the walk matches them.
    std::vector<bool> used(names.size(), false);
    Select(owned.get(), path, names, exclude, used, cases);
    // A name that names nothing is a mistake, also in a list of cases to leave out.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!used[i]) {
        std::cout << "\nself-test filter " << kFilterVariable << "=\"" << filter
                  << "\": no case or suite is named \"" << names[i] << "\"\n"
                  << std::flush;
        return false;
      }
    }
    // Reached when every name matched but nothing was kept, as when an exclude list names the root
    // suite.
    if (cases.empty()) {
      std::cout << "\nself-test filter " << kFilterVariable << "=\"" << filter << "\" selects no case\n"
                << std::flush;
      return false;
    }
    // Carries the root's name; the cases inside still run as part of the tree that owns them.
    selected = std::make_unique<CSelectedCases>(owned->getName(), std::move(cases));
  }
  // Failures recorded here point at cases in the tree, which stays alive until after the print
  // below.
  MyTestResult result;
  (selected ? selected : owned)->run(&result);
  result.print(std::cout);
  std::cout.flush();
  // Skips never fail a run; only errors and failures do.
  return result.wasSuccessful();
}

// The caller owns the returned suite.
CppUnit::TestSuite* UnitTestMain::suite() { return new CppUnit::TestSuite("UnitTestMain"); }

CppUnit::Test* UnitTestMain::OneTest::suite() {
  auto* suite = new CppUnit::TestSuite("OneTest");
  // test01 has an empty body, which gives the runner a case that does nothing to run.
  suite->addTest(new CppUnit::TestCaller<OneTest>("test01", &OneTest::test01));
  return suite;
}

UnitTestMain::MyTestResult::MyTestResult() = default;

// The result owns every TestFailure it recorded and deletes them here; mSkips holds only strings.
UnitTestMain::MyTestResult::~MyTestResult() {
  for (CppUnit::TestFailure* failure : mErrors) {
    delete failure;
  }
  for (CppUnit::TestFailure* failure : mFailures) {
    delete failure;
  }
}

void UnitTestMain::MyTestResult::startTest(CppUnit::Test* test) {
  if (gUnitTestMainLog->isDebugEnabled()) {
    gUnitTestMainLog->debug("Starting test " + test->getName());
  }
  // The dot is written before the case runs, so a run that stops inside a case has already shown
  // that case.
  std::cerr << "." << std::flush;
  CppUnit::TestResult::startTest(test);
  // Skipped cases are counted here too; printHeader subtracts them again.
  ++mRunTests;
}

void UnitTestMain::MyTestResult::addError(CppUnit::Test* test, CppUnit::Exception* e) {
  // The exception is handed on to the TestFailure; true marks the record as an error rather than a
  // failure.
  mErrors.push_back(new CppUnit::TestFailure(test, e, true));
  std::cerr << "E" << std::flush;
}

void UnitTestMain::MyTestResult::addFailure(CppUnit::Test* test, CppUnit::Exception* e) {
  mFailures.push_back(new CppUnit::TestFailure(test, e, false));
  std::cerr << "F" << std::flush;
}

void UnitTestMain::MyTestResult::addSkip(CppUnit::Test* test, const std::string& reason) {
  // Only the name is kept, since printSkips prints nothing else of the case.
  mSkips.emplace_back(test->getName(), reason);
  std::cerr << "S" << std::flush;
}

bool UnitTestMain::MyTestResult::protect(const CppUnit::Functor& functor, CppUnit::Test* test,
                                         const std::string&) {
  try {
    // A case that throws nothing returns the functor's own result.
    return functor();
  } catch (const SelfTest::Skipped& skipped) {
    addSkip(test, skipped.reason());
  } catch (const CppUnit::Exception& e) {
    // The caught exception ends with this handler, so a copy is stored.
    addFailure(test, e.clone());
  } catch (const std::exception& e) {
    // Any other standard exception becomes an error carrying its what() text.
    addError(test, new CppUnit::Exception(CppUnit::Message(e.what())));
  } catch (...) {
    addError(test, new CppUnit::Exception(CppUnit::Message("unknown exception")));
  }
  // Every caught exception, a skip included, makes protect report false.
  return false;
}

void UnitTestMain::MyTestResult::print(std::ostream& out) const {
  printHeader(out);
  printErrors(out);
  printFailures(out);
  printSkips(out);
}

void UnitTestMain::MyTestResult::printHeader(std::ostream& out) const {
  // A skipped case ran no check: the counts keep it apart from the cases that passed.
  if (wasSuccessful() && testSkips() == 0) {
    out << "\n" << "OK (" << runTests() << " tests)" << "\n";
  } else if (wasSuccessful()) {
    // Example: 12 cases run with 3 skipped and none failed prints "OK (9 tests passed, 3
    // skipped)".
    out << "\n" << "OK (" << runTests() - testSkips() << " tests passed, " << testSkips() << " skipped)" << "\n";
  } else {
    // The failure heading shows the raw run count, skipped cases included.
    out << "\n" << "!!!FAILURES!!!" << "\n" << "Test Results:" << "\n"
        << "Run:  " << runTests() << "   Failures: " << testFailures()
        << "   Errors: " << testErrors();
    if (testSkips() > 0) {
      out << "   Skipped: " << testSkips();
    }
    out << "\n";
  }
}

void UnitTestMain::MyTestResult::printErrors(std::ostream& out) const {
  bottleneck("error", "errors", mErrors, out);
}

void UnitTestMain::MyTestResult::printFailures(std::ostream& out) const {
  bottleneck("failure", "failures", mFailures, out);
}

// Which cases did not run here and why, so that a passing run says what it left untested.
void UnitTestMain::MyTestResult::printSkips(std::ostream& out) const {
  if (mSkips.empty()) {
    return;
  }
  if (mSkips.size() == 1) {
    out << "There was 1 skipped test: \n";
  } else {
    out << "There were " << mSkips.size() << " skipped tests: \n";
  }
  // Numbered from 1 in skip order; the "test=TestCaller" prefix matches the error and failure
  // lines.
  int number = 1;
  for (const auto& [name, reason] : mSkips) {
    out << number++ << ") test=TestCaller " << name << " skipped: " << reason << "\n";
  }
}

void UnitTestMain::MyTestResult::bottleneck(const char* singular, const char* plural,
                                            const std::vector<CppUnit::TestFailure*>& list,
                                            std::ostream& out) const {
  // An empty list prints nothing, not even a heading.
  if (list.empty()) {
    return;
  }
  if (list.size() == 1) {
    out << "There was " << 1 << " " << singular << ": " << "\n";
  } else {
    out << "There were " << list.size() << " " << plural << ": " << "\n";
  }
  int number = 1;
  for (const CppUnit::TestFailure* failure : list) {
    const CppUnit::Exception* e = failure->thrownException();
    // A failure without an exception prints an empty err text.
    std::string what = e != nullptr ? e->message().shortDescription() : std::string();
    out << number++ << ") test=" << "TestCaller " << failure->failedTestName() << " err=\"" << what
        << "\"" << "\n";
  }
}
