// Self-test suite of the media specification text forms.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

// A CppUnit case class for the media specification text forms, with three cases: text to
// specification, specification to text, and text through specification back to text.
class UMediaSpecUtilsTestSuite : public CppUnit::TestCase {
 public:
  UMediaSpecUtilsTestSuite();
  explicit UMediaSpecUtilsTestSuite(const std::string& name);
  ~UMediaSpecUtilsTestSuite() override;

  static CppUnit::Test* suite();

  void setUp() override;

  void StringToSpec();
  void SpecToString();
  void StringToSpecToString();
};
