/*
 * Runs CStringFilterNode through construction, cloning, equality, stream writing and reading, the
 * inverted flag, and building and pruning its and-links and or-links. Nodes made with new are held
 * by a unique_ptr. Trees read from a stream or duplicated are freed by StStringTree, which calls
 * DeleteNodeTree(true) on the root. Nodes linked in the link cases live on the stack and end with
 * their case's scope.
 */
#include "selftest/CStringFilterNodeTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "filters/CStringFilterNode.h"
#include "foundation/ByteStream.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

#ifndef TRUE
// TRUE and FALSE get fallbacks only if no earlier header defined them; testOperatorEquality
// compares against TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace {

// Frees a tree read or copied by a case.
struct StStringTree {
  // Takes a tree root and frees the whole tree when it goes out of scope. A NULL root, as when a
  // read fails, is skipped.
  explicit StStringTree(CFilterNode* root) : fRoot(root) {}
  ~StStringTree() {
    if (fRoot != NULL) fRoot->DeleteNodeTree(true);
  }
  // Copying is deleted so two holders never free the same tree.
  StStringTree(const StStringTree&) = delete;
  StStringTree& operator=(const StStringTree&) = delete;
  CFilterNode* fRoot;
};

}  // namespace

// The default case name is derived from this source file's path by UDebugging::FileName.
CStringFilterNodeTestSuite::CStringFilterNodeTestSuite() : CppUnit::TestCase(UDebugging::FileName(__FILE__)) {}

CStringFilterNodeTestSuite::CStringFilterNodeTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CStringFilterNodeTestSuite::~CStringFilterNodeTestSuite() = default;

CppUnit::Test* CStringFilterNodeTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CStringFilterNodeTestSuite");
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testEmptyConstructor));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testFilterConstructor));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testByteStreamConstructor));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testClone));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testOperatorEquality));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testWriteToStream));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testGetType));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testGetInverted));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testSetInverted));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testGetAndNode));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testGetOrNode));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testGetParentNode));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testAddAndNode));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testAddOrNode));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testDeleteNode));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testDeleteNodeTree));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testGetShortDescriptor));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testFilterNodeFromStream));
  suite->addTest(SELFTEST_CASE(CStringFilterNodeTestSuite, testDuplicateFilterTree));
  return suite.release();
}

void CStringFilterNodeTestSuite::testEmptyConstructor() {
  CStringFilterNode* pStringFilterNode = new CStringFilterNode();
  std::unique_ptr<CStringFilterNode> holder(pStringFilterNode);
  SELFTEST_ASSERT(pStringFilterNode != NULL);
}

void CStringFilterNodeTestSuite::testFilterConstructor() {
  CStringFilterNode pStringFilterNode;
  CStringFilterNode* pStringFilterNode2 = new CStringFilterNode(pStringFilterNode);
  std::unique_ptr<CStringFilterNode> holder(pStringFilterNode2);
  SELFTEST_ASSERT(pStringFilterNode2 != NULL);
}

void CStringFilterNodeTestSuite::testByteStreamConstructor() {
  CByteStream pByteStream;
  CStringFilterNode pStringFilterNode;
  // Built from a CByteStream that nothing has been written to. The case only checks that
  // construction returns a node.
  CStringFilterNode* pStringFilterNode2 = new CStringFilterNode(pByteStream);
  std::unique_ptr<CStringFilterNode> holder(pStringFilterNode2);
  SELFTEST_ASSERT(pStringFilterNode2 != NULL);
}

void CStringFilterNodeTestSuite::testClone() {
  CStringFilterNode* pStringFilterNode = new CStringFilterNode();
  std::unique_ptr<CStringFilterNode> holder(pStringFilterNode);
  // Clone returns a unique_ptr to the base type, which owns the copy apart from holder.
  std::unique_ptr<CFilterNode> cloneHolder = pStringFilterNode->Clone();
  CFilterNode* pFilterNode = cloneHolder.get();
  SELFTEST_ASSERT(pFilterNode != NULL);
}

void CStringFilterNodeTestSuite::testOperatorEquality() {
  CStringFilterNode* pStringFilterNode = new CStringFilterNode();
  std::unique_ptr<CStringFilterNode> holder(pStringFilterNode);
  // Gives the node defined data with no bytes and length 0, then compares it with itself through
  // the base class's operator==, which must report equal.
  pStringFilterNode->SetData(NULL, 0, -1, -1, true);
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(*pStringFilterNode) == static_cast<const CFilterNode&>(*pStringFilterNode)) == TRUE);
}

void CStringFilterNodeTestSuite::testWriteToStream() {
  CByteStream pByteStream;
  CStringFilterNode pStringFilterNode;
  pStringFilterNode.WriteToStream(pByteStream);
  // Even a default node must write some bytes, so the stream length must be above zero.
  SELFTEST_ASSERT(pByteStream.GetLength()!= 0);
}

void CStringFilterNodeTestSuite::testGetType() {
  CStringFilterNode pStringFilterNode;
  SELFTEST_ASSERT(pStringFilterNode.GetType() == pStringFilterNode.kNodeType_String);
}

void CStringFilterNodeTestSuite::testGetInverted() {
  CStringFilterNode pStringFilterNode;
  pStringFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pStringFilterNode.GetInverted() == true);
  pStringFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pStringFilterNode.GetInverted() == false);
}

void CStringFilterNodeTestSuite::testSetInverted() {
  CStringFilterNode pStringFilterNode;
  // The same true-then-false round trip as testGetInverted: each value set must be read back.
  pStringFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pStringFilterNode.GetInverted() == true);
  pStringFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pStringFilterNode.GetInverted() == false);
}

void CStringFilterNodeTestSuite::testGetAndNode() {
  CStringFilterNode pStringFilterNode;
  CStringFilterNode pStringFilterNode2;
  // Both nodes live on the stack; the check is that the added node becomes the and-child.
  pStringFilterNode.AddAndNode(&pStringFilterNode2);
  SELFTEST_ASSERT(pStringFilterNode.GetAndNode() == (CFilterNode*) &pStringFilterNode2);
}

void CStringFilterNodeTestSuite::testGetOrNode() {
  CStringFilterNode pStringFilterNode;
  CStringFilterNode pStringFilterNode2;
  pStringFilterNode.AddOrNode(&pStringFilterNode2);
  SELFTEST_ASSERT(pStringFilterNode.GetOrNode() == (CFilterNode*) &pStringFilterNode2);
}

void CStringFilterNodeTestSuite::testGetParentNode() {
  CStringFilterNode pStringFilterNode;
  CStringFilterNode pStringFilterNode2;
  pStringFilterNode.AddAndNode(&pStringFilterNode2);
  // AddAndNode must also set the child's parent link back to the node it was added to.
  SELFTEST_ASSERT(pStringFilterNode2.GetParentNode() == (CFilterNode*) &pStringFilterNode);
}

void CStringFilterNodeTestSuite::testAddAndNode() {
  CStringFilterNode pStringFilterNode;
  CStringFilterNode pStringFilterNode2;
  pStringFilterNode.AddAndNode(&pStringFilterNode2);
  SELFTEST_ASSERT(pStringFilterNode.GetAndNode() == (CFilterNode*) &pStringFilterNode2);
}

void CStringFilterNodeTestSuite::testAddOrNode() {
  CStringFilterNode pStringFilterNode;
  CStringFilterNode pStringFilterNode2;
  pStringFilterNode.AddOrNode(&pStringFilterNode2);
  SELFTEST_ASSERT(pStringFilterNode.GetOrNode() == (CFilterNode*) &pStringFilterNode2);
}

void CStringFilterNodeTestSuite::testDeleteNode() {
  CStringFilterNode pStringFilterNode;
  CStringFilterNode pStringFilterNode2;
  CStringFilterNode pStringFilterNode3;
  pStringFilterNode.AddAndNode(&pStringFilterNode2);
  pStringFilterNode2.AddAndNode(&pStringFilterNode3);
  // Chain 1 → 2 → 3 by and-links. Removing node 2 alone must splice node 3 in as node 1's
  // and-child.
  pStringFilterNode2.DeleteNode();
  SELFTEST_ASSERT(pStringFilterNode.GetAndNode() == (CFilterNode*) &pStringFilterNode3);
}

void CStringFilterNodeTestSuite::testDeleteNodeTree() {
  CStringFilterNode* pStringFilterNode = new CStringFilterNode();
  std::unique_ptr<CStringFilterNode> holder(pStringFilterNode);
  CStringFilterNode* pStringFilterNode2 = new CStringFilterNode();
  CStringFilterNode* pStringFilterNode3 = new CStringFilterNode();
  pStringFilterNode->AddAndNode(pStringFilterNode2);
  pStringFilterNode2->AddAndNode(pStringFilterNode3);
  // Only node 1 has a holder, so nodes 2 and 3 are left to DeleteNodeTree. Called on node 2 with
  // false, it must leave node 1 with no and-child.
  pStringFilterNode2->DeleteNodeTree(false);
  SELFTEST_ASSERT(pStringFilterNode->GetAndNode() == NULL);
}

void CStringFilterNodeTestSuite::testGetShortDescriptor() {
  char descriptor1[256];
  // descriptor2 starts empty, so the first strcmp checks that a node with data gives a descriptor
  // that is not empty.
  char descriptor2[256] = "";
  int result;
  CStringFilterNode pStringFilterNode;
  // Four bytes, "bomb"; the length is passed separately and excludes the terminator.
  pStringFilterNode.SetData(reinterpret_cast<const unsigned char*>("bomb"), 4, -1, -1, true);
  pStringFilterNode.GetShortDescriptor(descriptor1);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
  // The same data read twice must give the same descriptor.
  pStringFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
  // Changing the data to the five bytes "bomb2" must change the descriptor.
  pStringFilterNode.SetData(reinterpret_cast<const unsigned char*>("bomb2"), 5, -1, -1, true);
  pStringFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
}

void CStringFilterNodeTestSuite::testFilterNodeFromStream() {
  CByteStream pByteStream;
  CStringFilterNode pStringFilterNode;
  pStringFilterNode.SetData(NULL, 0, -1, -1, true);
  pStringFilterNode.WriteToStream(pByteStream);
  // The marker goes back to the start so that the read begins at the bytes just written.
  pByteStream.SetMarker(0, kMarkerFromStart);
  // Returns a new node of the base type read from the stream, which StStringTree then frees.
  CFilterNode* pStringFilterNode2 = CFilterNode::FilterNodeFromStream(pByteStream);
  StStringTree holder(pStringFilterNode2);
  SELFTEST_ASSERT(pStringFilterNode2 != NULL);
}

void CStringFilterNodeTestSuite::testDuplicateFilterTree() {
  CStringFilterNode pStringFilterNode;
  CStringFilterNode pStringFilterNode2;
  // The source has had no and-node added, so the copy's and-node must equal the source's.
  CFilterNode* pFilterNode = CFilterNode::DuplicateFilterTree(&pStringFilterNode);
  StStringTree copyHolder(pFilterNode);
  SELFTEST_ASSERT(pStringFilterNode.GetAndNode() == pFilterNode->GetAndNode());
}

void CStringFilterNodeTestSuite::testSetData() {
  CStringFilterNode* pStringFilterNode = new CStringFilterNode();
  std::unique_ptr<CStringFilterNode> holder(pStringFilterNode);
  pStringFilterNode->SetData(NULL, 0, -1, -1, true);
  SELFTEST_ASSERT(pStringFilterNode != NULL);
}
