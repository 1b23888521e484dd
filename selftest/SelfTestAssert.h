// Assertions of the self-test suites. A failed check throws the framework's exception
// whose message is exactly the given text: the condition as written, or a message.
#pragma once

#include <string>

#include <cppunit/Exception.h>
#include <cppunit/Message.h>
#include <cppunit/SourceLine.h>
#include <cppunit/TestCaller.h>

namespace SelfTest {

[[noreturn]] inline void Fail(const std::string& message, const CppUnit::SourceLine& where) {
  throw CppUnit::Exception(CppUnit::Message(message), where);
}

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

// One case of a suite: a TestCaller named "Class::method" with a fixture of its own.
#define SELFTEST_CASE(Class, method) \
  new CppUnit::TestCaller<Class>(#Class "::" #method, &Class::method)
