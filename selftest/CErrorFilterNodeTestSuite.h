// Self-test suite of the error filter node and, through it, the tree operations of
// CFilterNode.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

// A CppUnit test case class whose public void methods are the separate checks.
class CErrorFilterNodeTestSuite : public CppUnit::TestCase {
 public:
  CErrorFilterNodeTestSuite();
  explicit CErrorFilterNodeTestSuite(const std::string& name);
  ~CErrorFilterNodeTestSuite() override;

  // Static, so a runner can get the assembled suite without first building an instance of this
  // class.
  static CppUnit::Test* suite();

  // Each of these methods is one check, run through the instance that the suite creates for it.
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
  void testGetShortDescriptor();
  void testFilterNodeFromStream();
  void testDuplicateFilterTree();
  // Not registered.
  void testSetData();
};
