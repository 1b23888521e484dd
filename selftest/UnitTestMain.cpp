#include "selftest/UnitTestMain.h"

#include <iostream>
#include <memory>

#include <cppunit/Exception.h>
#include <cppunit/Message.h>
#include <cppunit/Protector.h>
#include <cppunit/TestCaller.h>

#include "foundation/ULog4Cpp.h"

namespace {
log4cpp::Category* gUnitTestMainLog = &log4cpp::Category::getInstance("UnitTestMain");
}  // namespace

bool UnitTestMain::main(CppUnit::Test* test) {
  std::unique_ptr<CppUnit::Test> owned(test);
  MyTestResult result;
  owned->run(&result);
  result.print(std::cout);
  std::cout.flush();
  return result.wasSuccessful();
}

CppUnit::TestSuite* UnitTestMain::suite() { return new CppUnit::TestSuite("UnitTestMain"); }

CppUnit::Test* UnitTestMain::OneTest::suite() {
  auto* suite = new CppUnit::TestSuite("OneTest");
  suite->addTest(new CppUnit::TestCaller<OneTest>("test01", &OneTest::test01));
  return suite;
}

UnitTestMain::MyTestResult::MyTestResult() = default;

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
  std::cerr << "." << std::flush;
  CppUnit::TestResult::startTest(test);
  ++mRunTests;
}

void UnitTestMain::MyTestResult::addError(CppUnit::Test* test, CppUnit::Exception* e) {
  mErrors.push_back(new CppUnit::TestFailure(test, e, true));
  std::cerr << "E" << std::flush;
}

void UnitTestMain::MyTestResult::addFailure(CppUnit::Test* test, CppUnit::Exception* e) {
  mFailures.push_back(new CppUnit::TestFailure(test, e, false));
  std::cerr << "F" << std::flush;
}

bool UnitTestMain::MyTestResult::protect(const CppUnit::Functor& functor, CppUnit::Test* test,
                                         const std::string&) {
  try {
    return functor();
  } catch (const CppUnit::Exception& e) {
    addFailure(test, e.clone());
  } catch (const std::exception& e) {
    addError(test, new CppUnit::Exception(CppUnit::Message(e.what())));
  } catch (...) {
    addError(test, new CppUnit::Exception(CppUnit::Message("unknown exception")));
  }
  return false;
}

void UnitTestMain::MyTestResult::print(std::ostream& out) const {
  printHeader(out);
  printErrors(out);
  printFailures(out);
}

void UnitTestMain::MyTestResult::printHeader(std::ostream& out) const {
  if (wasSuccessful()) {
    out << "\n" << "OK (" << runTests() << " tests)" << "\n";
  } else {
    out << "\n" << "!!!FAILURES!!!" << "\n" << "Test Results:" << "\n"
        << "Run:  " << runTests() << "   Failures: " << testFailures()
        << "   Errors: " << testErrors() << "\n";
  }
}

void UnitTestMain::MyTestResult::printErrors(std::ostream& out) const {
  bottleneck("error", "errors", mErrors, out);
}

void UnitTestMain::MyTestResult::printFailures(std::ostream& out) const {
  bottleneck("failure", "failures", mFailures, out);
}

void UnitTestMain::MyTestResult::bottleneck(const char* singular, const char* plural,
                                            const std::vector<CppUnit::TestFailure*>& list,
                                            std::ostream& out) const {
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
    std::string what = e != nullptr ? e->message().shortDescription() : std::string();
    out << number++ << ") test=" << "TestCaller " << failure->failedTestName() << " err=\"" << what
        << "\"" << "\n";
  }
}
