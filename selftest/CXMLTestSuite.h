// Self-test suite of the XML classes: attributes, elements, and a document written as
// text and read back whole and with the pull reader.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

class XXMLTestSuite : public CppUnit::TestCase {
 public:
  XXMLTestSuite();
  explicit XXMLTestSuite(const std::string& name);

  static CppUnit::Test* suite();

  void setUp() override;

  void Attribute_Tests();
  void Element_Constructor();
  void Element_AddValue1();
  void Element_AddValue2();
  void Element_CountChildren();
  void Element_CountAttributes();
  void Element_GetChild();
  void Element_GetNamedChild();
  void Element_GetNamedChildValue();
  void Element_GetAttribute();
  void Element_GetNamedAttribute();
  void Element_GetNamedAttributeValue();
  void Doc_ParseAndBuild();
};
