// Self-test suite of the value filter node and, through it, the tree operations of
// CFilterNode.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

// Fixture with one case per member of CValueFilterNode. Each case builds its own nodes, so the
// fixture keeps no state between cases.
class CValueFilterNodeTestSuite : public CppUnit::TestCase {
 public:
  // Names the fixture after its source file.
  CValueFilterNodeTestSuite();
  // Takes the fixture name from the caller.
  explicit CValueFilterNodeTestSuite(const std::string& name);
  ~CValueFilterNodeTestSuite() override;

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
  void testGetShortDescriptor();
  void testFilterNodeFromStream();
  void testDuplicateFilterTree();
  // Not registered.
  void testSetData();
};
