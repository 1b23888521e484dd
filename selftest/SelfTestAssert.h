// Assertions of the self-test suites. A failed check throws the framework's exception
// whose message is exactly the given text: the condition as written, or a message. A case
// that cannot run here (it needs rights the run lacks) skips itself with the reason.
#pragma once

#include <string>
#include <utility>

#include <cppunit/Exception.h>
#include <cppunit/Message.h>
#include <cppunit/SourceLine.h>
#include <cppunit/TestCaller.h>

namespace SelfTest {

[[noreturn]] inline void Fail(const std::string& message, const CppUnit::SourceLine& where) {
  throw CppUnit::Exception(CppUnit::Message(message), where);
}

// What a skipping case throws. Not a std::exception, so that no handler inside the case
// takes it for an error; the runner lists the case with the reason, neither passed nor
// failed.
class Skipped {
 public:
  explicit Skipped(std::string reason) : mReason(std::move(reason)) {}
  const std::string& reason() const { return mReason; }

 private:
  std::string mReason;
};

[[noreturn]] inline void Skip(const std::string& reason) { throw Skipped(reason); }

}  // namespace SelfTest

#define SELFTEST_ASSERT(condition)                                   \
  do {                                                               \
    if (!(condition)) {                                              \
      SelfTest::Fail(#condition, CPPUNIT_SOURCELINE());              \
    }                                                                \
  } while (false)

#define SELFTEST_ASSERT_MESSAGE(message, condition)                  \
  do {                                                               \
    if (!(condition)) {                                              \
      SelfTest::Fail((message), CPPUNIT_SOURCELINE());               \
    }                                                                \
  } while (false)

#define SELFTEST_FAIL(message) SelfTest::Fail((message), CPPUNIT_SOURCELINE())

#define SELFTEST_SKIP(reason) SelfTest::Skip(reason)

// One case of a suite: a TestCaller named "Class::method" with a fixture of its own.
#define SELFTEST_CASE(Class, method) \
  new CppUnit::TestCaller<Class>(#Class "::" #method, &Class::method)
