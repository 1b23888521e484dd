/*
 * Exercises the port filter node through the CppUnit runner: construction, cloning, equality,
 * writing to and reading from a stream, the inverted flag, And/Or and parent links, deletion,
 * descriptors and duplication. PortSpec builds the TMediaSpec values that SetData takes.
 * StPortTree frees the trees returned by FilterNodeFromStream and DuplicateFilterTree. Each case
 * builds its own nodes, so the cases share no state.
 */
#include "selftest/CPortFilterNodeTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "filters/CPortFilterNode.h"
#include "foundation/ByteStream.h"
#include "packets/MediaSpec.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

#ifndef TRUE
// Defined only if absent; testOperatorEquality compares the operator== result with TRUE, so it has
// to stay 1.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace {

// P: a TCP/UDP port value with the given two data bytes.
TMediaSpec PortSpec(UInt8 high, UInt8 low) {
  TMediaSpec spec;
  // The whole struct is zeroed first, so every field not set below, and each fData byte past index
  // 1, is zero.
  std::memset(&spec, 0, sizeof spec);
  spec.fClass = kMediaSpecClass_Port;
  spec.fType = kMediaSpecType_IPPort;
  // fClass, fType and fMask are the same for every spec; only the two data bytes change between
  // calls.
  spec.fMask = 0xC0000000;
  spec.fData[0] = high;
  spec.fData[1] = low;
  return spec;
}

// Frees a tree read or copied by a case.
struct StPortTree {
  // A null root is allowed; the destructor then does nothing.
  explicit StPortTree(CFilterNode* root) : fRoot(root) {}
  ~StPortTree() {
    // Frees the whole tree under fRoot through DeleteNodeTree(true).
    if (fRoot != NULL) fRoot->DeleteNodeTree(true);
  }
  // Copying is deleted so only one holder frees a given root.
  StPortTree(const StPortTree&) = delete;
  StPortTree& operator=(const StPortTree&) = delete;
  CFilterNode* fRoot;
};

}  // namespace

// The default constructor names the case after this source file; the other takes the name from the
// caller.
CPortFilterNodeTestSuite::CPortFilterNodeTestSuite() : CppUnit::TestCase(UDebugging::FileName(__FILE__)) {}

CPortFilterNodeTestSuite::CPortFilterNodeTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CPortFilterNodeTestSuite::~CPortFilterNodeTestSuite() = default;

// Builds the suite with the cases in the listed order and releases it to the caller.
CppUnit::Test* CPortFilterNodeTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CPortFilterNodeTestSuite");
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testEmptyConstructor));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testFilterConstructor));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testByteStreamConstructor));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testClone));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testOperatorEquality));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testWriteToStream));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testGetType));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testGetInverted));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testSetInverted));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testGetAndNode));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testGetOrNode));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testGetParentNode));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testAddAndNode));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testAddOrNode));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testDeleteNode));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testDeleteNodeTree));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testGetShortDescriptor));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testFilterNodeFromStream));
  suite->addTest(SELFTEST_CASE(CPortFilterNodeTestSuite, testDuplicateFilterTree));
  return suite.release();
}

void CPortFilterNodeTestSuite::testEmptyConstructor() {
  CPortFilterNode* pPortFilterNode = new CPortFilterNode();
  std::unique_ptr<CPortFilterNode> holder(pPortFilterNode);
  SELFTEST_ASSERT(pPortFilterNode != NULL);
}

void CPortFilterNodeTestSuite::testFilterConstructor() {
  CPortFilterNode pPortFilterNode;
  // Copy-constructs a heap node from a default stack node, so the copy constructor and the copy's
  // destructor both run.
  CPortFilterNode* pPortFilterNode2 = new CPortFilterNode(pPortFilterNode);
  std::unique_ptr<CPortFilterNode> holder(pPortFilterNode2);
  SELFTEST_ASSERT(pPortFilterNode2 != NULL);
}

void CPortFilterNodeTestSuite::testByteStreamConstructor() {
  CByteStream pByteStream;
  CPortFilterNode pPortFilterNode;
  // Builds a node from a stream with nothing written to it; the case needs only that construction
  // returns.
  CPortFilterNode* pPortFilterNode2 = new CPortFilterNode(pByteStream);
  std::unique_ptr<CPortFilterNode> holder(pPortFilterNode2);
  SELFTEST_ASSERT(pPortFilterNode2 != NULL);
}

void CPortFilterNodeTestSuite::testClone() {
  CPortFilterNode* pPortFilterNode = new CPortFilterNode();
  std::unique_ptr<CPortFilterNode> holder(pPortFilterNode);
  // Clone returns ownership as a unique_ptr<CFilterNode>, which frees the copy at the end of the
  // case.
  std::unique_ptr<CFilterNode> cloneHolder = pPortFilterNode->Clone();
  CFilterNode* pFilterNode = cloneHolder.get();
  SELFTEST_ASSERT(pFilterNode != NULL);
}

void CPortFilterNodeTestSuite::testOperatorEquality() {
  CPortFilterNode* pPortFilterNode = new CPortFilterNode();
  std::unique_ptr<CPortFilterNode> holder(pPortFilterNode);
  // Both specs carry the data bytes 0xC0 and 0xD8, and both flags are true.
  pPortFilterNode->SetData(PortSpec(0xC0, 0xD8), PortSpec(0xC0, 0xD8), true, true);
  // The node is compared with itself through the base class operator==, after its data has been
  // set.
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(*pPortFilterNode) == static_cast<const CFilterNode&>(*pPortFilterNode)) == TRUE);
}

void CPortFilterNodeTestSuite::testWriteToStream() {
  CByteStream pByteStream;
  CPortFilterNode pPortFilterNode;
  // Writes a default node with no SetData; the stream must still gain bytes.
  pPortFilterNode.WriteToStream(pByteStream);
  SELFTEST_ASSERT(pByteStream.GetLength()!= 0);
}

void CPortFilterNodeTestSuite::testGetType() {
  CPortFilterNode pPortFilterNode;
  // A default-constructed node must already report kNodeType_Port.
  SELFTEST_ASSERT(pPortFilterNode.GetType() == pPortFilterNode.kNodeType_Port);
}

void CPortFilterNodeTestSuite::testGetInverted() {
  CPortFilterNode pPortFilterNode;
  // Setting true and then false checks that the flag follows each set.
  pPortFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pPortFilterNode.GetInverted() == true);
  pPortFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pPortFilterNode.GetInverted() == false);
}

void CPortFilterNodeTestSuite::testSetInverted() {
  CPortFilterNode pPortFilterNode;
  pPortFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pPortFilterNode.GetInverted() == true);
  pPortFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pPortFilterNode.GetInverted() == false);
}

void CPortFilterNodeTestSuite::testGetAndNode() {
  CPortFilterNode pPortFilterNode;
  CPortFilterNode pPortFilterNode2;
  // AddAndNode stores the second stack node's address; the check compares it through a CFilterNode
  // pointer.
  pPortFilterNode.AddAndNode(&pPortFilterNode2);
  SELFTEST_ASSERT(pPortFilterNode.GetAndNode() == (CFilterNode*) &pPortFilterNode2);
}

void CPortFilterNodeTestSuite::testGetOrNode() {
  CPortFilterNode pPortFilterNode;
  CPortFilterNode pPortFilterNode2;
  pPortFilterNode.AddOrNode(&pPortFilterNode2);
  // AddOrNode fills the Or link the same way.
  SELFTEST_ASSERT(pPortFilterNode.GetOrNode() == (CFilterNode*) &pPortFilterNode2);
}

void CPortFilterNodeTestSuite::testGetParentNode() {
  CPortFilterNode pPortFilterNode;
  CPortFilterNode pPortFilterNode2;
  pPortFilterNode.AddAndNode(&pPortFilterNode2);
  // Adding an And child sets the child's parent link, so the check reads it from the child.
  SELFTEST_ASSERT(pPortFilterNode2.GetParentNode() == (CFilterNode*) &pPortFilterNode);
}

void CPortFilterNodeTestSuite::testAddAndNode() {
  CPortFilterNode pPortFilterNode;
  CPortFilterNode pPortFilterNode2;
  pPortFilterNode.AddAndNode(&pPortFilterNode2);
  SELFTEST_ASSERT(pPortFilterNode.GetAndNode() == (CFilterNode*) &pPortFilterNode2);
}

void CPortFilterNodeTestSuite::testAddOrNode() {
  CPortFilterNode pPortFilterNode;
  CPortFilterNode pPortFilterNode2;
  pPortFilterNode.AddOrNode(&pPortFilterNode2);
  SELFTEST_ASSERT(pPortFilterNode.GetOrNode() == (CFilterNode*) &pPortFilterNode2);
}

void CPortFilterNodeTestSuite::testDeleteNode() {
  CPortFilterNode pPortFilterNode;
  CPortFilterNode pPortFilterNode2;
  CPortFilterNode pPortFilterNode3;
  pPortFilterNode.AddAndNode(&pPortFilterNode2);
  // Builds the chain root to node 2 to node 3 over And links.
  pPortFilterNode2.AddAndNode(&pPortFilterNode3);
  // Removing the middle node splices node 3 into the root's And link.
  pPortFilterNode2.DeleteNode();
  SELFTEST_ASSERT(pPortFilterNode.GetAndNode() == (CFilterNode*) &pPortFilterNode3);
}

void CPortFilterNodeTestSuite::testDeleteNodeTree() {
  CPortFilterNode* pPortFilterNode = new CPortFilterNode();
  // Only the root is under the unique_ptr; node 2 and node 3 are plain heap pointers linked below
  // it.
  std::unique_ptr<CPortFilterNode> holder(pPortFilterNode);
  CPortFilterNode* pPortFilterNode2 = new CPortFilterNode();
  CPortFilterNode* pPortFilterNode3 = new CPortFilterNode();
  pPortFilterNode->AddAndNode(pPortFilterNode2);
  pPortFilterNode2->AddAndNode(pPortFilterNode3);
  // With false, the subtree of node 2 and node 3 is removed from under the root, which leaves the
  // root's And link NULL.
  pPortFilterNode2->DeleteNodeTree(false);
  SELFTEST_ASSERT(pPortFilterNode->GetAndNode() == NULL);
}

void CPortFilterNodeTestSuite::testGetShortDescriptor() {
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CPortFilterNode pPortFilterNode;
  // The first descriptor comes from specs with data bytes 0xC0 and 0xD8; comparing it with the
  // empty descriptor2 shows it is not empty.
  pPortFilterNode.SetData(PortSpec(0xC0, 0xD8), PortSpec(0xC0, 0xD8), true, true);
  pPortFilterNode.GetShortDescriptor(descriptor1);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
  pPortFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
  // Changing both specs to the data bytes 0x01 and 0x02 must change the descriptor text.
  pPortFilterNode.SetData(PortSpec(0x01, 0x02), PortSpec(0x01, 0x02), true, true);
  pPortFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
}

void CPortFilterNodeTestSuite::testFilterNodeFromStream() {
  CByteStream pByteStream;
  CPortFilterNode pPortFilterNode;
  pPortFilterNode.SetData(PortSpec(0xC0, 0xD8), PortSpec(0xC0, 0xD8), true, true);
  pPortFilterNode.WriteToStream(pByteStream);
  // Moves the marker back to offset 0 from the start, so the read begins with the first byte
  // written.
  pByteStream.SetMarker(0, kMarkerFromStart);
  CFilterNode* pPortFilterNode2 = CFilterNode::FilterNodeFromStream(pByteStream);
  StPortTree holder(pPortFilterNode2);
  // Only checks that a node came back; its content is not compared.
  SELFTEST_ASSERT(pPortFilterNode2 != NULL);
}

void CPortFilterNodeTestSuite::testDuplicateFilterTree() {
  CPortFilterNode pPortFilterNode;
  CPortFilterNode pPortFilterNode2;
  // Duplicates a root that has no children.
  CFilterNode* pFilterNode = CFilterNode::DuplicateFilterTree(&pPortFilterNode);
  StPortTree copyHolder(pFilterNode);
  // The original has no And child here, so the check compares the original's And link with the
  // copy's.
  SELFTEST_ASSERT(pPortFilterNode.GetAndNode() == pFilterNode->GetAndNode());
}

void CPortFilterNodeTestSuite::testSetData() {
  CPortFilterNode* pPortFilterNode = new CPortFilterNode();
  std::unique_ptr<CPortFilterNode> holder(pPortFilterNode);
  // Sets the data on a heap node; the check needs only that the call returns.
  pPortFilterNode->SetData(PortSpec(0xC0, 0xD8), PortSpec(0xC0, 0xD8), true, true);
  SELFTEST_ASSERT(pPortFilterNode != NULL);
}
