#include "selftest/UTierkeyUtilsTest.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "packets/Tkyr.h"
#include "selftest/SelfTestAssert.h"

UTierkeyUtilsTest::UTierkeyUtilsTest() : CppUnit::TestCase("UTierkeyUtilsTest") {}

UTierkeyUtilsTest::UTierkeyUtilsTest(const std::string& name) : CppUnit::TestCase(name) {}

UTierkeyUtilsTest::~UTierkeyUtilsTest() = default;

CppUnit::Test* UTierkeyUtilsTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("UTierkeyUtilsTest");
  suite->addTest(SELFTEST_CASE(UTierkeyUtilsTest, testInsertTreeNode));
  return suite.release();
}

void UTierkeyUtilsTest::setUp() {}

void UTierkeyUtilsTest::testInsertTreeNode() {
  // The loaded tree's root is put back afterwards, so the case leaves the tables as it
  // found them.
  TierkeyTreeNode* const savedRoot = UTierkeyUtils::sTreeRootNode;
  TierkeyTreeNode root;
  root.fTierkey = 1;
  TierkeyTreeNode node;
  node.fTierkey = 2;
  TierkeyTreeNode second;
  second.fTierkey = 3;
  TierkeyTreeNode grandchild;
  grandchild.fTierkey = 4;
  TierkeyTreeNode orphan;
  orphan.fTierkey = 5;
  UTierkeyUtils::sTreeRootNode = &root;
  UTierkeyUtils::InsertTreeNode(&node, 1);
  UTierkeyUtils::InsertTreeNode(&second, 1);
  UTierkeyUtils::InsertTreeNode(&grandchild, 2);
  // A node whose parent is not in the tree goes beside the root.
  UTierkeyUtils::InsertTreeNode(&orphan, 77);
  UTierkeyUtils::sTreeRootNode = savedRoot;
  SELFTEST_ASSERT(root.fChild == &node);
  SELFTEST_ASSERT(node.fSibling == &second);
  SELFTEST_ASSERT(node.fChild == &grandchild);
  SELFTEST_ASSERT(second.fChild == nullptr && second.fSibling == nullptr);
  SELFTEST_ASSERT(root.fSibling == &orphan);
}
