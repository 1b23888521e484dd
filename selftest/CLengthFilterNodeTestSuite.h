// Self-test suite of the length filter node and, through it, the tree operations of
// CFilterNode.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

// CppUnit case class whose public void methods are the checks.
class CLengthFilterNodeTestSuite : public CppUnit::TestCase {
 public:
  // Names the case after its own source file.
  CLengthFilterNodeTestSuite();
  // Uses the given string as the CppUnit case name.
  explicit CLengthFilterNodeTestSuite(const std::string& name);
  ~CLengthFilterNodeTestSuite() override;

  // Returns a heap TestSuite the caller owns, holding one case per check method.
  static CppUnit::Test* suite();

  void testEmptyConstructor();
  void testFilterConstructor();
  void testByteStreamConstructor();
  void testClone();
  void testOperatorEquality();
  void testWriteToStream();
  void testGetType();
  void testGetInverted();
  void testSetInverted();
  void testGetAndNode();
  void testGetOrNode();
  void testGetParentNode();
  void testAddAndNode();
  void testAddOrNode();
  void testDeleteNode();
  void testDeleteNodeTree();
  // Checks that the descriptor text follows the data given to SetData.
  void testGetShortDescriptor();
  void testFilterNodeFromStream();
  void testDuplicateFilterTree();
  // Not registered.
  void testSetData();
};
