/*
 * Unit checks for CLengthFilterNode. Each case builds nodes on the stack or the heap, drives one
 * operation and asserts a visible result. The operations are construction, cloning, equality,
 * serialization, the inverted flag, and/or links, deletion, descriptor text, a stream round trip
 * and tree duplication. suite() collects the cases into one CppUnit suite. Single heap nodes are
 * held by unique_ptr. Whole trees made by FilterNodeFromStream or DuplicateFilterTree are held by
 * StLengthTree, which hands them to DeleteNodeTree(true) when the case ends, even if an assertion
 * stops it early.
 */
#include "selftest/CLengthFilterNodeTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "filters/CLengthFilterNode.h"
#include "foundation/ByteStream.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

#ifndef TRUE
// Defined only when no included header supplies it, so testOperatorEquality can compare its result
// against TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace {

// Frees a tree read or copied by a case.
struct StLengthTree {
  // Takes the root it is given; a null root is accepted.
  explicit StLengthTree(CFilterNode* root) : fRoot(root) {}
  ~StLengthTree() {
    // Null is skipped, so a case whose stream read gave nothing can still unwind through this
    // holder.
    if (fRoot != NULL) fRoot->DeleteNodeTree(true);
  }
  // Copying is removed so each tree goes through DeleteNodeTree exactly once.
  StLengthTree(const StLengthTree&) = delete;
  StLengthTree& operator=(const StLengthTree&) = delete;
  CFilterNode* fRoot;
};

}  // namespace

// The default name is this source file's name, taken from __FILE__ through UDebugging::FileName.
CLengthFilterNodeTestSuite::CLengthFilterNodeTestSuite() : CppUnit::TestCase(UDebugging::FileName(__FILE__)) {}

CLengthFilterNodeTestSuite::CLengthFilterNodeTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CLengthFilterNodeTestSuite::~CLengthFilterNodeTestSuite() = default;

// One SELFTEST_CASE per listed method; the unique_ptr frees the partial suite if an addTest
// throws, and release() passes ownership to the caller.
CppUnit::Test* CLengthFilterNodeTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CLengthFilterNodeTestSuite");
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testEmptyConstructor));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testFilterConstructor));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testByteStreamConstructor));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testClone));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testOperatorEquality));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testWriteToStream));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testGetType));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testGetInverted));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testSetInverted));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testGetAndNode));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testGetOrNode));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testGetParentNode));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testAddAndNode));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testAddOrNode));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testDeleteNode));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testDeleteNodeTree));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testGetShortDescriptor));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testFilterNodeFromStream));
  suite->addTest(SELFTEST_CASE(CLengthFilterNodeTestSuite, testDuplicateFilterTree));
  return suite.release();
}

// Only checks that new produced a node; the holder deletes it at the end of the case.
void CLengthFilterNodeTestSuite::testEmptyConstructor() {
  CLengthFilterNode* pLengthFilterNode = new CLengthFilterNode();
  std::unique_ptr<CLengthFilterNode> holder(pLengthFilterNode);
  SELFTEST_ASSERT(pLengthFilterNode != NULL);
}

void CLengthFilterNodeTestSuite::testFilterConstructor() {
  CLengthFilterNode pLengthFilterNode;
  // Copy-constructs from a default stack node.
  CLengthFilterNode* pLengthFilterNode2 = new CLengthFilterNode(pLengthFilterNode);
  std::unique_ptr<CLengthFilterNode> holder(pLengthFilterNode2);
  SELFTEST_ASSERT(pLengthFilterNode2 != NULL);
}

void CLengthFilterNodeTestSuite::testByteStreamConstructor() {
  CByteStream pByteStream;
  CLengthFilterNode pLengthFilterNode;
  // Reads from a stream nothing was written to, so this checks only that construction returns a
  // node.
  CLengthFilterNode* pLengthFilterNode2 = new CLengthFilterNode(pByteStream);
  std::unique_ptr<CLengthFilterNode> holder(pLengthFilterNode2);
  SELFTEST_ASSERT(pLengthFilterNode2 != NULL);
}

void CLengthFilterNodeTestSuite::testClone() {
  CLengthFilterNode* pLengthFilterNode = new CLengthFilterNode();
  std::unique_ptr<CLengthFilterNode> holder(pLengthFilterNode);
  // Clone answers a unique_ptr of the base type, so the copy is freed separately from the
  // original.
  std::unique_ptr<CFilterNode> cloneHolder = pLengthFilterNode->Clone();
  CFilterNode* pFilterNode = cloneHolder.get();
  SELFTEST_ASSERT(pFilterNode != NULL);
}

void CLengthFilterNodeTestSuite::testOperatorEquality() {
  CLengthFilterNode* pLengthFilterNode = new CLengthFilterNode();
  std::unique_ptr<CLengthFilterNode> holder(pLengthFilterNode);
  // The node is compared with itself through the base-class operator==, after SetData(60, 1500).
  pLengthFilterNode->SetData(60, 1500);
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(*pLengthFilterNode) == static_cast<const CFilterNode&>(*pLengthFilterNode)) == TRUE);
}

void CLengthFilterNodeTestSuite::testWriteToStream() {
  CByteStream pByteStream;
  // A fresh stream starts at length 0, so any bytes written by WriteToStream show up as a nonzero
  // length.
  SELFTEST_ASSERT(pByteStream.GetLength() == 0);
  CLengthFilterNode pLengthFilterNode;
  pLengthFilterNode.WriteToStream(pByteStream);
  SELFTEST_ASSERT(pByteStream.GetLength()!= 0);
}

void CLengthFilterNodeTestSuite::testGetType() {
  CLengthFilterNode pLengthFilterNode;
  // kNodeType_Length is reached through the object rather than through the class name.
  SELFTEST_ASSERT(pLengthFilterNode.GetType() == pLengthFilterNode.kNodeType_Length);
}

void CLengthFilterNodeTestSuite::testGetInverted() {
  CLengthFilterNode pLengthFilterNode;
  // Sets the flag both ways, so a getter that always gave one fixed answer fails one of the
  // checks.
  pLengthFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pLengthFilterNode.GetInverted() == true);
  pLengthFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pLengthFilterNode.GetInverted() == false);
}

void CLengthFilterNodeTestSuite::testSetInverted() {
  // Same toggling as testGetInverted, here seen from the setter's side.
  CLengthFilterNode pLengthFilterNode;
  pLengthFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pLengthFilterNode.GetInverted() == true);
  pLengthFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pLengthFilterNode.GetInverted() == false);
}

void CLengthFilterNodeTestSuite::testGetAndNode() {
  CLengthFilterNode pLengthFilterNode;
  CLengthFilterNode pLengthFilterNode2;
  pLengthFilterNode.AddAndNode(&pLengthFilterNode2);
  // The child is cast to CFilterNode* so the pointer compared is the base-class one that
  // GetAndNode returns.
  SELFTEST_ASSERT(pLengthFilterNode.GetAndNode() == (CFilterNode*) &pLengthFilterNode2);
}

void CLengthFilterNodeTestSuite::testGetOrNode() {
  CLengthFilterNode pLengthFilterNode;
  CLengthFilterNode pLengthFilterNode2;
  pLengthFilterNode.AddOrNode(&pLengthFilterNode2);
  SELFTEST_ASSERT(pLengthFilterNode.GetOrNode() == (CFilterNode*) &pLengthFilterNode2);
}

void CLengthFilterNodeTestSuite::testGetParentNode() {
  CLengthFilterNode pLengthFilterNode;
  CLengthFilterNode pLengthFilterNode2;
  pLengthFilterNode.AddAndNode(&pLengthFilterNode2);
  // AddAndNode on the parent must also set the child's parent link.
  SELFTEST_ASSERT(pLengthFilterNode2.GetParentNode() == (CFilterNode*) &pLengthFilterNode);
}

void CLengthFilterNodeTestSuite::testAddAndNode() {
  CLengthFilterNode pLengthFilterNode;
  CLengthFilterNode pLengthFilterNode2;
  pLengthFilterNode.AddAndNode(&pLengthFilterNode2);
  SELFTEST_ASSERT(pLengthFilterNode.GetAndNode() == (CFilterNode*) &pLengthFilterNode2);
}

void CLengthFilterNodeTestSuite::testAddOrNode() {
  CLengthFilterNode pLengthFilterNode;
  CLengthFilterNode pLengthFilterNode2;
  pLengthFilterNode.AddOrNode(&pLengthFilterNode2);
  SELFTEST_ASSERT(pLengthFilterNode.GetOrNode() == (CFilterNode*) &pLengthFilterNode2);
}

// Builds the chain 1 and-> 2 and-> 3 from stack nodes; DeleteNode on node 2 must splice node 3 up
// to be node 1's and-child.
void CLengthFilterNodeTestSuite::testDeleteNode() {
  CLengthFilterNode pLengthFilterNode;
  CLengthFilterNode pLengthFilterNode2;
  CLengthFilterNode pLengthFilterNode3;
  pLengthFilterNode.AddAndNode(&pLengthFilterNode2);
  SELFTEST_ASSERT(pLengthFilterNode.GetAndNode() == (CFilterNode*) &pLengthFilterNode2);
  pLengthFilterNode2.AddAndNode(&pLengthFilterNode3);
  SELFTEST_ASSERT(pLengthFilterNode2.GetAndNode() == (CFilterNode*) &pLengthFilterNode3);
  pLengthFilterNode2.DeleteNode();
  SELFTEST_ASSERT(pLengthFilterNode.GetAndNode() == (CFilterNode*) &pLengthFilterNode3);
}

// Nodes 2 and 3 are on the heap and only node 1 has a holder; after DeleteNodeTree(false) on node
// 2, node 1 must have no and-child.
void CLengthFilterNodeTestSuite::testDeleteNodeTree() {
  CLengthFilterNode* pLengthFilterNode = new CLengthFilterNode();
  std::unique_ptr<CLengthFilterNode> holder(pLengthFilterNode);
  CLengthFilterNode* pLengthFilterNode2 = new CLengthFilterNode();
  CLengthFilterNode* pLengthFilterNode3 = new CLengthFilterNode();
  pLengthFilterNode->AddAndNode(pLengthFilterNode2);
  SELFTEST_ASSERT(pLengthFilterNode->GetAndNode() == pLengthFilterNode2);
  pLengthFilterNode2->AddAndNode(pLengthFilterNode3);
  SELFTEST_ASSERT(pLengthFilterNode2->GetAndNode() == pLengthFilterNode3);
  pLengthFilterNode2->DeleteNodeTree(false);
  SELFTEST_ASSERT(pLengthFilterNode->GetAndNode() == NULL);
}

void CLengthFilterNodeTestSuite::testGetShortDescriptor() {
  // descriptor1 is filled by GetShortDescriptor before it is read; descriptor2 starts blank for
  // the first comparison.
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CLengthFilterNode pLengthFilterNode;
  pLengthFilterNode.SetData(60, 1500);
  pLengthFilterNode.GetShortDescriptor(descriptor1);
  result = strcmp(descriptor1, descriptor2);
  // The descriptor for (60, 1500) must differ from the blank buffer.
  SELFTEST_ASSERT(result != 0);
  pLengthFilterNode.SetData(60, 1500);
  pLengthFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  // The same data must give identical text.
  SELFTEST_ASSERT(result == 0);
  pLengthFilterNode.SetData(44, 111);
  pLengthFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  // Data (44, 111) must give text that differs from the (60, 1500) text.
  SELFTEST_ASSERT(result != 0);
}

// Round trip: write the node, read it back through the base-class factory, and require the same
// descriptor text.
void CLengthFilterNodeTestSuite::testFilterNodeFromStream() {
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CByteStream pByteStream;
  CLengthFilterNode pLengthFilterNode;
  pLengthFilterNode.SetData(60, 1500);
  pLengthFilterNode.WriteToStream(pByteStream);
  pLengthFilterNode.GetShortDescriptor(descriptor1);
  // Rewinds the stream to its start, so the read begins at the bytes just written.
  pByteStream.SetMarker(0, kMarkerFromStart);
  CFilterNode* pLengthFilterNode2 = CFilterNode::FilterNodeFromStream(pByteStream);
  // The holder exists before the null check, so the read tree is released on every path out of the
  // case.
  StLengthTree holder(pLengthFilterNode2);
  if (pLengthFilterNode2 == NULL) {
    SELFTEST_FAIL("FilterNodeFromStream gave no node");
  }
  pLengthFilterNode2->GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
}

// The root is on the stack; its child is on the heap under a unique_ptr, and then the child is
// linked under the root.
void CLengthFilterNodeTestSuite::testDuplicateFilterTree() {
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CLengthFilterNode pLengthFilterNode;
  CLengthFilterNode* pLengthFilterNode2 = new CLengthFilterNode();
  std::unique_ptr<CLengthFilterNode> holder(pLengthFilterNode2);
  pLengthFilterNode2->SetData(60, 1500);
  pLengthFilterNode.AddAndNode(pLengthFilterNode2);
  CFilterNode* pFilterNode = CFilterNode::DuplicateFilterTree(&pLengthFilterNode);
  // The copied tree belongs to the case and is freed through StLengthTree.
  StLengthTree copyHolder(pFilterNode);
  pLengthFilterNode.GetAndNode()->GetShortDescriptor(descriptor1);
  // The and-children of the original and the copy must describe themselves alike, which shows the
  // child's data was carried into the copy.
  pFilterNode->GetAndNode()->GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
}

// Only checks that the node still exists after SetData; no value is read back.
void CLengthFilterNodeTestSuite::testSetData() {
  CLengthFilterNode* pLengthFilterNode = new CLengthFilterNode();
  std::unique_ptr<CLengthFilterNode> holder(pLengthFilterNode);
  pLengthFilterNode->SetData(60, 1500);
  SELFTEST_ASSERT(pLengthFilterNode != NULL);
}
