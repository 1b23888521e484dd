/*
 * Checks CErrorFilterNode through its own constructors and the CFilterNode tree operations it
 * inherits: equality and short descriptors driven by SetData, the inverted flag, AND and OR links
 * with parent pointers, removing a node or a subtree, writing to a CByteStream and reading back,
 * and duplicating a tree. Most cases link nodes on the stack. Trees created by the library are
 * freed through StTree, and heap nodes a case builds itself are held by unique_ptr.
 */
#include "selftest/CErrorFilterNodeTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "filters/CErrorFilterNode.h"
#include "foundation/ByteStream.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

#ifndef TRUE
// operator== results are compared with these, so they must be 1 and 0.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace {

// Frees a tree read or copied by a case.
struct StTree {
  // Takes ownership of a tree root, which may be null.
  explicit StTree(CFilterNode* root) : fRoot(root) {}
  ~StTree() {
    // Frees the root and everything linked below it when the holder leaves scope.
    if (fRoot != NULL) fRoot->DeleteNodeTree(true);
  }
  // No copies, so one tree is never freed twice.
  StTree(const StTree&) = delete;
  StTree& operator=(const StTree&) = delete;
  CFilterNode* fRoot;
};

}  // namespace

CErrorFilterNodeTestSuite::CErrorFilterNodeTestSuite() : CppUnit::TestCase(UDebugging::FileName(__FILE__)) {}

CErrorFilterNodeTestSuite::CErrorFilterNodeTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CErrorFilterNodeTestSuite::~CErrorFilterNodeTestSuite() = default;

CppUnit::Test* CErrorFilterNodeTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CErrorFilterNodeTestSuite");
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testEmptyConstructor));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testFilterConstructor));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testByteStreamConstructor));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testClone));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testOperatorEquality));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testWriteToStream));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testGetType));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testGetInverted));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testSetInverted));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testGetAndNode));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testGetOrNode));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testGetParentNode));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testAddAndNode));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testAddOrNode));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testDeleteNode));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testDeleteNodeTree));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testGetShortDescriptor));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testFilterNodeFromStream));
  suite->addTest(SELFTEST_CASE(CErrorFilterNodeTestSuite, testDuplicateFilterTree));
  return suite.release();
}

void CErrorFilterNodeTestSuite::testEmptyConstructor() {
  CErrorFilterNode* pErrorFilterNode = new CErrorFilterNode();
  std::unique_ptr<CErrorFilterNode> holder(pErrorFilterNode);
  SELFTEST_ASSERT(pErrorFilterNode != NULL);
}

void CErrorFilterNodeTestSuite::testFilterConstructor() {
  CErrorFilterNode pErrorFilterNode;
  CErrorFilterNode* pErrorFilterNode2 = new CErrorFilterNode(pErrorFilterNode);
  std::unique_ptr<CErrorFilterNode> holder(pErrorFilterNode2);
  SELFTEST_ASSERT(pErrorFilterNode2 != NULL);
}

void CErrorFilterNodeTestSuite::testByteStreamConstructor() {
  CByteStream pByteStream;
  CErrorFilterNode pErrorFilterNode;
  // Built from an empty stream; only a non-null node is checked.
  CErrorFilterNode* pErrorFilterNode2 = new CErrorFilterNode(pByteStream);
  std::unique_ptr<CErrorFilterNode> holder(pErrorFilterNode2);
  SELFTEST_ASSERT(pErrorFilterNode2 != NULL);
}

void CErrorFilterNodeTestSuite::testClone() {
  CErrorFilterNode* pErrorFilterNode = new CErrorFilterNode();
  std::unique_ptr<CErrorFilterNode> holder(pErrorFilterNode);
  // Clone returns an owning pointer to the base type, so the copy is freed at scope end.
  std::unique_ptr<CFilterNode> cloneHolder = pErrorFilterNode->Clone();
  CFilterNode* pFilterNode = cloneHolder.get();
  SELFTEST_ASSERT(pFilterNode != NULL);
}

void CErrorFilterNodeTestSuite::testOperatorEquality() {
  CErrorFilterNode a;
  CErrorFilterNode b;
  // Compares through the base class: two fresh nodes are equal, data 0x36 on one side breaks
  // equality, and the same data on both restores it.
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(a) == static_cast<const CFilterNode&>(b)) == TRUE);
  a.SetData(0x36);
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(a) == static_cast<const CFilterNode&>(b)) == FALSE);
  b.SetData(0x36);
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(a) == static_cast<const CFilterNode&>(b)) == TRUE);
}

void CErrorFilterNodeTestSuite::testWriteToStream() {
  CByteStream pByteStream;
  // A new stream starts empty, so any write shows up as a nonzero length.
  SELFTEST_ASSERT(pByteStream.GetLength() == 0);
  CErrorFilterNode pErrorFilterNode;
  pErrorFilterNode.SetData(0x36);
  pErrorFilterNode.WriteToStream(pByteStream);
  SELFTEST_ASSERT(pByteStream.GetLength()!= 0);
}

void CErrorFilterNodeTestSuite::testGetType() {
  CErrorFilterNode pErrorFilterNode;
  // The node must report the error node type.
  SELFTEST_ASSERT(pErrorFilterNode.GetType() == pErrorFilterNode.kNodeType_Error);
}

void CErrorFilterNodeTestSuite::testGetInverted() {
  CErrorFilterNode pErrorFilterNode;
  pErrorFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pErrorFilterNode.GetInverted() == true);
  pErrorFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pErrorFilterNode.GetInverted() == false);
}

void CErrorFilterNodeTestSuite::testSetInverted() {
  CErrorFilterNode pErrorFilterNode;
  pErrorFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pErrorFilterNode.GetInverted() == true);
  pErrorFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pErrorFilterNode.GetInverted() == false);
}

void CErrorFilterNodeTestSuite::testGetAndNode() {
  CErrorFilterNode pErrorFilterNode;
  CErrorFilterNode pErrorFilterNode2;
  // Links by address only; both nodes live on the stack.
  pErrorFilterNode.AddAndNode(&pErrorFilterNode2);
  SELFTEST_ASSERT(pErrorFilterNode.GetAndNode() == (CFilterNode*) &pErrorFilterNode2);
}

void CErrorFilterNodeTestSuite::testGetOrNode() {
  CErrorFilterNode pErrorFilterNode;
  CErrorFilterNode pErrorFilterNode2;
  pErrorFilterNode.AddOrNode(&pErrorFilterNode2);
  SELFTEST_ASSERT(pErrorFilterNode.GetOrNode() == (CFilterNode*) &pErrorFilterNode2);
}

void CErrorFilterNodeTestSuite::testGetParentNode() {
  CErrorFilterNode pErrorFilterNode;
  CErrorFilterNode pErrorFilterNode2;
  pErrorFilterNode.AddAndNode(&pErrorFilterNode2);
  // Adding an AND child also sets that child's parent pointer.
  SELFTEST_ASSERT(pErrorFilterNode2.GetParentNode() == (CFilterNode*) &pErrorFilterNode);
}

void CErrorFilterNodeTestSuite::testAddAndNode() {
  CErrorFilterNode pErrorFilterNode;
  CErrorFilterNode pErrorFilterNode2;
  pErrorFilterNode.AddAndNode(&pErrorFilterNode2);
  SELFTEST_ASSERT(pErrorFilterNode.GetAndNode() == (CFilterNode*) &pErrorFilterNode2);
}

void CErrorFilterNodeTestSuite::testAddOrNode() {
  CErrorFilterNode pErrorFilterNode;
  CErrorFilterNode pErrorFilterNode2;
  pErrorFilterNode.AddOrNode(&pErrorFilterNode2);
  SELFTEST_ASSERT(pErrorFilterNode.GetOrNode() == (CFilterNode*) &pErrorFilterNode2);
}

void CErrorFilterNodeTestSuite::testDeleteNode() {
  CErrorFilterNode pErrorFilterNode;
  CErrorFilterNode pErrorFilterNode2;
  CErrorFilterNode pErrorFilterNode3;
  pErrorFilterNode.AddAndNode(&pErrorFilterNode2);
  SELFTEST_ASSERT(pErrorFilterNode.GetAndNode() == (CFilterNode*) &pErrorFilterNode2);
  pErrorFilterNode2.AddAndNode(&pErrorFilterNode3);
  SELFTEST_ASSERT(pErrorFilterNode2.GetAndNode() == (CFilterNode*) &pErrorFilterNode3);
  // Removing the middle node of the chain 1 -> 2 -> 3 moves node 3 up into node 1's AND slot.
  pErrorFilterNode2.DeleteNode();
  SELFTEST_ASSERT(pErrorFilterNode.GetAndNode() == (CFilterNode*) &pErrorFilterNode3);
}

void CErrorFilterNodeTestSuite::testDeleteNodeTree() {
  CErrorFilterNode* pErrorFilterNode = new CErrorFilterNode();
  std::unique_ptr<CErrorFilterNode> holder(pErrorFilterNode);
  CErrorFilterNode* pErrorFilterNode2 = new CErrorFilterNode();
  CErrorFilterNode* pErrorFilterNode3 = new CErrorFilterNode();
  pErrorFilterNode->AddAndNode(pErrorFilterNode2);
  SELFTEST_ASSERT(pErrorFilterNode->GetAndNode() == pErrorFilterNode2);
  pErrorFilterNode2->AddAndNode(pErrorFilterNode3);
  SELFTEST_ASSERT(pErrorFilterNode2->GetAndNode() == pErrorFilterNode3);
  // Removing the subtree rooted at node 2 leaves node 1 with no AND child.
  pErrorFilterNode2->DeleteNodeTree(false);
  SELFTEST_ASSERT(pErrorFilterNode->GetAndNode() == NULL);
}

void CErrorFilterNodeTestSuite::testGetShortDescriptor() {
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CErrorFilterNode pErrorFilterNode;
  pErrorFilterNode.SetData(0x36);
  // descriptor2 is still empty, so a difference shows the descriptor has text; the second call
  // checks that the same data gives the same text, and the third that data 0x24 changes it.
  pErrorFilterNode.GetShortDescriptor(descriptor1);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
  pErrorFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
  pErrorFilterNode.SetData(0x24);
  pErrorFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
}

void CErrorFilterNodeTestSuite::testFilterNodeFromStream() {
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CByteStream pByteStream;
  CErrorFilterNode pErrorFilterNode;
  pErrorFilterNode.SetData(0x36);
  pErrorFilterNode.WriteToStream(pByteStream);
  pErrorFilterNode.GetShortDescriptor(descriptor1);
  // Rewinds the marker to the start so FilterNodeFromStream reads back the node just written.
  pByteStream.SetMarker(0, kMarkerFromStart);
  CFilterNode* pErrorFilterNode2 = CFilterNode::FilterNodeFromStream(pByteStream);
  StTree holder(pErrorFilterNode2);
  // Checked before use, since the result is dereferenced below.
  if (pErrorFilterNode2 == NULL) {
    SELFTEST_FAIL("FilterNodeFromStream gave no node");
  }
  pErrorFilterNode2->GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
}

void CErrorFilterNodeTestSuite::testDuplicateFilterTree() {
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CErrorFilterNode pErrorFilterNode;
  CErrorFilterNode* pErrorFilterNode2 = new CErrorFilterNode();
  std::unique_ptr<CErrorFilterNode> holder(pErrorFilterNode2);
  pErrorFilterNode2->SetData(0x36);
  pErrorFilterNode.AddAndNode(pErrorFilterNode2);
  // The root is on the stack and its AND child on the heap with data 0x36; the copy is checked
  // through its AND child's descriptor, so the data must carry over.
  CFilterNode* pFilterNode = CFilterNode::DuplicateFilterTree(&pErrorFilterNode);
  StTree copyHolder(pFilterNode);
  pErrorFilterNode.GetAndNode()->GetShortDescriptor(descriptor1);
  pFilterNode->GetAndNode()->GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
}

void CErrorFilterNodeTestSuite::testSetData() {
  CErrorFilterNode* pErrorFilterNode = new CErrorFilterNode();
  std::unique_ptr<CErrorFilterNode> holder(pErrorFilterNode);
  pErrorFilterNode->SetData(0x36);
  // Only checks that the node still exists after SetData.
  SELFTEST_ASSERT(pErrorFilterNode != NULL);
}
