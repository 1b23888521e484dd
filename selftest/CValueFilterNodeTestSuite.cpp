/*
 * Exercises CValueFilterNode member by member, and through it the tree operations of CFilterNode.
 * This covers the and/or links, node and subtree removal, and the factories that read a node from
 * a stream or copy a tree. Each node lives either on the stack or in a unique_ptr. Trees returned
 * by the factories go into StValueTree, so when an assertion fails and throws, they are still
 * freed. Only the cases listed in suite() run.
 */
#include "selftest/CValueFilterNodeTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "filters/CValueFilterNode.h"
#include "filters/OVMValue.h"
#include "foundation/ByteStream.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

#ifndef TRUE
// Defined only when no platform header has done so already; testOperatorEquality compares against
// TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace {

// A value cell holding the number in its 8-bit form.
OVMValue ByteCell(UInt8 value) { return OVMValue::Make(1, value); }

// Frees a tree read or copied by a case.
struct StValueTree {
  // Takes the root of a tree. Null is accepted, and then the destructor frees nothing.
  explicit StValueTree(CFilterNode* root) : fRoot(root) {}
  ~StValueTree() {
    if (fRoot != NULL) fRoot->DeleteNodeTree(true);
  }
  // Copying is removed so that a tree is never freed by two holders.
  StValueTree(const StValueTree&) = delete;
  StValueTree& operator=(const StValueTree&) = delete;
  CFilterNode* fRoot;
};

}  // namespace

// The case is named after this source file, as UDebugging::FileName reports it.
CValueFilterNodeTestSuite::CValueFilterNodeTestSuite() : CppUnit::TestCase(UDebugging::FileName(__FILE__)) {}

CValueFilterNodeTestSuite::CValueFilterNodeTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CValueFilterNodeTestSuite::~CValueFilterNodeTestSuite() = default;

CppUnit::Test* CValueFilterNodeTestSuite::suite() {
  // Each SELFTEST_CASE runs its method on a fixture of its own. release hands the suite and its
  // cases to the caller.
  auto suite = std::make_unique<CppUnit::TestSuite>("CValueFilterNodeTestSuite");
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testEmptyConstructor));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testFilterConstructor));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testByteStreamConstructor));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testClone));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testOperatorEquality));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testWriteToStream));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testGetType));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testGetInverted));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testSetInverted));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testGetAndNode));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testGetOrNode));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testGetParentNode));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testAddAndNode));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testAddOrNode));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testDeleteNode));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testDeleteNodeTree));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testGetShortDescriptor));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testFilterNodeFromStream));
  suite->addTest(SELFTEST_CASE(CValueFilterNodeTestSuite, testDuplicateFilterTree));
  return suite.release();
}

void CValueFilterNodeTestSuite::testEmptyConstructor() {
  CValueFilterNode* pValueFilterNode = new CValueFilterNode();
  // The holder deletes the node when the case ends, including when the assertion throws.
  std::unique_ptr<CValueFilterNode> holder(pValueFilterNode);
  SELFTEST_ASSERT(pValueFilterNode != NULL);
}

void CValueFilterNodeTestSuite::testFilterConstructor() {
  CValueFilterNode pValueFilterNode;
  // Copy-constructs from a default node on the stack.
  CValueFilterNode* pValueFilterNode2 = new CValueFilterNode(pValueFilterNode);
  std::unique_ptr<CValueFilterNode> holder(pValueFilterNode2);
  SELFTEST_ASSERT(pValueFilterNode2 != NULL);
}

void CValueFilterNodeTestSuite::testByteStreamConstructor() {
  CByteStream pByteStream;
  CValueFilterNode pValueFilterNode;
  // Reads from a stream that holds no bytes. The case passes if construction returns without
  // throwing.
  CValueFilterNode* pValueFilterNode2 = new CValueFilterNode(pByteStream);
  std::unique_ptr<CValueFilterNode> holder(pValueFilterNode2);
  SELFTEST_ASSERT(pValueFilterNode2 != NULL);
}

void CValueFilterNodeTestSuite::testClone() {
  CValueFilterNode* pValueFilterNode = new CValueFilterNode();
  std::unique_ptr<CValueFilterNode> holder(pValueFilterNode);
  // Clone returns its copy as an owning pointer to the base class, which frees it at the end of
  // the case.
  std::unique_ptr<CFilterNode> cloneHolder = pValueFilterNode->Clone();
  CFilterNode* pFilterNode = cloneHolder.get();
  SELFTEST_ASSERT(pFilterNode != NULL);
}

void CValueFilterNodeTestSuite::testOperatorEquality() {
  CValueFilterNode* pValueFilterNode = new CValueFilterNode();
  std::unique_ptr<CValueFilterNode> holder(pValueFilterNode);
  pValueFilterNode->SetData(1, ByteCell(0), ByteCell(0), 1, 0, 0);
  // Both sides are cast to the base, so CFilterNode's operator== is the one exercised. A node set
  // by SetData must equal itself.
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(*pValueFilterNode) == static_cast<const CFilterNode&>(*pValueFilterNode)) == TRUE);
}

void CValueFilterNodeTestSuite::testWriteToStream() {
  CByteStream pByteStream;
  CValueFilterNode pValueFilterNode;
  pValueFilterNode.WriteToStream(pByteStream);
  // Even a default node writes some bytes, so an empty stream after the call fails the case.
  SELFTEST_ASSERT(pByteStream.GetLength()!= 0);
}

void CValueFilterNodeTestSuite::testGetType() {
  CValueFilterNode pValueFilterNode;
  SELFTEST_ASSERT(pValueFilterNode.GetType() == pValueFilterNode.kNodeType_Value);
}

void CValueFilterNodeTestSuite::testGetInverted() {
  CValueFilterNode pValueFilterNode;
  // Setting true and then false checks that the flag follows its argument both ways, not just one
  // fixed value.
  pValueFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pValueFilterNode.GetInverted() == true);
  pValueFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pValueFilterNode.GetInverted() == false);
}

void CValueFilterNodeTestSuite::testSetInverted() {
  CValueFilterNode pValueFilterNode;
  pValueFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pValueFilterNode.GetInverted() == true);
  pValueFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pValueFilterNode.GetInverted() == false);
}

void CValueFilterNodeTestSuite::testGetAndNode() {
  CValueFilterNode pValueFilterNode;
  CValueFilterNode pValueFilterNode2;
  // Links a stack node as the and-child. It is compared by address with the base pointer that
  // GetAndNode returns.
  pValueFilterNode.AddAndNode(&pValueFilterNode2);
  SELFTEST_ASSERT(pValueFilterNode.GetAndNode() == (CFilterNode*) &pValueFilterNode2);
}

void CValueFilterNodeTestSuite::testGetOrNode() {
  CValueFilterNode pValueFilterNode;
  CValueFilterNode pValueFilterNode2;
  // Same for the or-link: the stack node must come back from GetOrNode by address.
  pValueFilterNode.AddOrNode(&pValueFilterNode2);
  SELFTEST_ASSERT(pValueFilterNode.GetOrNode() == (CFilterNode*) &pValueFilterNode2);
}

void CValueFilterNodeTestSuite::testGetParentNode() {
  CValueFilterNode pValueFilterNode;
  CValueFilterNode pValueFilterNode2;
  // Adding a child must also set the child's back-link to its parent.
  pValueFilterNode.AddAndNode(&pValueFilterNode2);
  SELFTEST_ASSERT(pValueFilterNode2.GetParentNode() == (CFilterNode*) &pValueFilterNode);
}

void CValueFilterNodeTestSuite::testAddAndNode() {
  CValueFilterNode pValueFilterNode;
  CValueFilterNode pValueFilterNode2;
  pValueFilterNode.AddAndNode(&pValueFilterNode2);
  SELFTEST_ASSERT(pValueFilterNode.GetAndNode() == (CFilterNode*) &pValueFilterNode2);
}

void CValueFilterNodeTestSuite::testAddOrNode() {
  CValueFilterNode pValueFilterNode;
  CValueFilterNode pValueFilterNode2;
  pValueFilterNode.AddOrNode(&pValueFilterNode2);
  SELFTEST_ASSERT(pValueFilterNode.GetOrNode() == (CFilterNode*) &pValueFilterNode2);
}

void CValueFilterNodeTestSuite::testDeleteNode() {
  CValueFilterNode pValueFilterNode;
  CValueFilterNode pValueFilterNode2;
  CValueFilterNode pValueFilterNode3;
  pValueFilterNode.AddAndNode(&pValueFilterNode2);
  pValueFilterNode2.AddAndNode(&pValueFilterNode3);
  // The chain is node 1 -> node 2 -> node 3 by and-links. Removing node 2 must move its and-child
  // up, so node 1 then links to node 3.
  pValueFilterNode2.DeleteNode();
  SELFTEST_ASSERT(pValueFilterNode.GetAndNode() == (CFilterNode*) &pValueFilterNode3);
}

void CValueFilterNodeTestSuite::testDeleteNodeTree() {
  CValueFilterNode* pValueFilterNode = new CValueFilterNode();
  std::unique_ptr<CValueFilterNode> holder(pValueFilterNode);
  CValueFilterNode* pValueFilterNode2 = new CValueFilterNode();
  CValueFilterNode* pValueFilterNode3 = new CValueFilterNode();
  pValueFilterNode->AddAndNode(pValueFilterNode2);
  pValueFilterNode2->AddAndNode(pValueFilterNode3);
  // Nodes 2 and 3 are on the heap and linked below the root. DeleteNodeTree(false) on node 2 must
  // leave the root with no and-child. Only the root is in the holder.
  pValueFilterNode2->DeleteNodeTree(false);
  SELFTEST_ASSERT(pValueFilterNode->GetAndNode() == NULL);
}

void CValueFilterNodeTestSuite::testGetShortDescriptor() {
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CValueFilterNode pValueFilterNode;
  pValueFilterNode.SetData(1, ByteCell(0), ByteCell(0), 1, 0, 0);
  // descriptor2 starts empty, so this first check only needs SetData to give the node a non-empty
  // descriptor.
  pValueFilterNode.GetShortDescriptor(descriptor1);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
  // A second call on the unchanged node must give the same text.
  pValueFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
  // Only the first value cell changes, from 0 to 1, and the descriptor must change with it.
  pValueFilterNode.SetData(1, ByteCell(1), ByteCell(0), 1, 0, 0);
  pValueFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
}

void CValueFilterNodeTestSuite::testFilterNodeFromStream() {
  CByteStream pByteStream;
  CValueFilterNode pValueFilterNode;
  pValueFilterNode.SetData(1, ByteCell(0), ByteCell(0), 1, 0, 0);
  pValueFilterNode.WriteToStream(pByteStream);
  // The marker is set back to the start so that the factory reads from the first byte written, not
  // from wherever writing left it.
  pByteStream.SetMarker(0, kMarkerFromStart);
  // The factory returns a base pointer, and the holder frees the tree it points to.
  CFilterNode* pValueFilterNode2 = CFilterNode::FilterNodeFromStream(pByteStream);
  StValueTree holder(pValueFilterNode2);
  SELFTEST_ASSERT(pValueFilterNode2 != NULL);
}

void CValueFilterNodeTestSuite::testDuplicateFilterTree() {
  CValueFilterNode pValueFilterNode;
  CValueFilterNode pValueFilterNode2;
  // Copies a tree of one node. The copy is new and is freed by the holder, while the original
  // stays on the stack.
  CFilterNode* pFilterNode = CFilterNode::DuplicateFilterTree(&pValueFilterNode);
  StValueTree copyHolder(pFilterNode);
  // The copy's and-link must match the original's. Neither node was given an and-child here.
  SELFTEST_ASSERT(pValueFilterNode.GetAndNode() == pFilterNode->GetAndNode());
}

void CValueFilterNodeTestSuite::testSetData() {
  CValueFilterNode* pValueFilterNode = new CValueFilterNode();
  std::unique_ptr<CValueFilterNode> holder(pValueFilterNode);
  // Uses the same SetData arguments as the other cases and only checks that the call returns.
  pValueFilterNode->SetData(1, ByteCell(0), ByteCell(0), 1, 0, 0);
  SELFTEST_ASSERT(pValueFilterNode != NULL);
}
