/*
 * Exercises CProtocolFilterNode through CppUnit: construction, cloning, equality, writing to and
 * reading from a stream, the inverted flag, and the AND, OR and parent links that join filter
 * nodes into a tree. Cases that need real match data build it with ProtocolSpec. Cases that
 * receive a heap tree from FilterNodeFromStream or DuplicateFilterTree hand its root to
 * StProtocolTree, so the tree is released when the case ends. Link cases join stack nodes with
 * AddAndNode or AddOrNode and check the pointers each link reports. suite() registers each case by
 * name, except testSetData, which is defined here but not added.
 */
#include "selftest/CProtocolFilterNodeTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "filters/CProtocolFilterNode.h"
#include "foundation/ByteStream.h"
#include "packets/MediaSpec.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

#ifndef TRUE
// Defined only when absent, so a TRUE from a platform header is kept; testOperatorEquality
// compares a bool-valued == result against it, which works because it is 1.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace {

// R: an Ethernet type value with the given two data bytes.
TMediaSpec ProtocolSpec(UInt8 high, UInt8 low) {
  TMediaSpec spec;
  // Zeroing the whole struct first leaves every fData byte past the first two, and any padding, at
  // zero, so two specs built from the same pair of bytes are byte-for-byte identical.
  std::memset(&spec, 0, sizeof spec);
  spec.fClass = kMediaSpecClass_Protocol;
  spec.fType = kMediaSpecType_EthernetProto;
  // Every spec from this helper carries the same mask; only the two data bytes differ between
  // calls.
  spec.fMask = 0xC0000000;
  spec.fData[0] = high;
  spec.fData[1] = low;
  return spec;
}

// Frees a tree read or copied by a case.
struct StProtocolTree {
  // Takes the root as given; a null root is allowed, and the destructor then does nothing.
  explicit StProtocolTree(CFilterNode* root) : fRoot(root) {}
  ~StProtocolTree() {
    // Only the root is held: the destructor runs DeleteNodeTree(true) on it and skips the call
    // when the root is null.
    if (fRoot != NULL) fRoot->DeleteNodeTree(true);
  }
  // Copying is deleted so two holders can never release the same tree.
  StProtocolTree(const StProtocolTree&) = delete;
  StProtocolTree& operator=(const StProtocolTree&) = delete;
  CFilterNode* fRoot;
};

}  // namespace

// Names the case after this source file, as reported by UDebugging::FileName.
CProtocolFilterNodeTestSuite::CProtocolFilterNodeTestSuite() : CppUnit::TestCase(UDebugging::FileName(__FILE__)) {}

CProtocolFilterNodeTestSuite::CProtocolFilterNodeTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CProtocolFilterNodeTestSuite::~CProtocolFilterNodeTestSuite() = default;

// The suite stays in a unique_ptr while cases are added, so an exception from addTest frees it;
// release() then passes ownership to the caller.
CppUnit::Test* CProtocolFilterNodeTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CProtocolFilterNodeTestSuite");
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testEmptyConstructor));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testFilterConstructor));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testByteStreamConstructor));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testClone));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testOperatorEquality));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testWriteToStream));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testGetType));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testGetInverted));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testSetInverted));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testGetAndNode));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testGetOrNode));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testGetParentNode));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testAddAndNode));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testAddOrNode));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testDeleteNode));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testDeleteNodeTree));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testGetShortDescriptor));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testFilterNodeFromStream));
  suite->addTest(SELFTEST_CASE(CProtocolFilterNodeTestSuite, testDuplicateFilterTree));
  return suite.release();
}

void CProtocolFilterNodeTestSuite::testEmptyConstructor() {
  CProtocolFilterNode* pProtocolFilterNode = new CProtocolFilterNode();
  // The holder deletes the node when the case returns, whether or not the assertion fails.
  std::unique_ptr<CProtocolFilterNode> holder(pProtocolFilterNode);
  SELFTEST_ASSERT(pProtocolFilterNode != NULL);
}

void CProtocolFilterNodeTestSuite::testFilterConstructor() {
  CProtocolFilterNode pProtocolFilterNode;
  // Copy-constructs from a default node on the stack; the heap copy is owned by holder.
  CProtocolFilterNode* pProtocolFilterNode2 = new CProtocolFilterNode(pProtocolFilterNode);
  std::unique_ptr<CProtocolFilterNode> holder(pProtocolFilterNode2);
  SELFTEST_ASSERT(pProtocolFilterNode2 != NULL);
}

void CProtocolFilterNodeTestSuite::testByteStreamConstructor() {
  CByteStream pByteStream;
  CProtocolFilterNode pProtocolFilterNode;
  // Reads from an empty stream; because plain new throws rather than returning null, the case
  // passes as long as construction does not throw.
  CProtocolFilterNode* pProtocolFilterNode2 = new CProtocolFilterNode(pByteStream);
  std::unique_ptr<CProtocolFilterNode> holder(pProtocolFilterNode2);
  SELFTEST_ASSERT(pProtocolFilterNode2 != NULL);
}

void CProtocolFilterNodeTestSuite::testClone() {
  CProtocolFilterNode* pProtocolFilterNode = new CProtocolFilterNode();
  std::unique_ptr<CProtocolFilterNode> holder(pProtocolFilterNode);
  // Clone returns a unique_ptr to the base class, so the copy is released when cloneHolder leaves
  // scope.
  std::unique_ptr<CFilterNode> cloneHolder = pProtocolFilterNode->Clone();
  CFilterNode* pFilterNode = cloneHolder.get();
  SELFTEST_ASSERT(pFilterNode != NULL);
}

void CProtocolFilterNodeTestSuite::testOperatorEquality() {
  CProtocolFilterNode* pProtocolFilterNode = new CProtocolFilterNode();
  std::unique_ptr<CProtocolFilterNode> holder(pProtocolFilterNode);
  // Gives the node real protocol data before comparing, so equality is checked over a non-empty
  // spec.
  pProtocolFilterNode->SetData(ProtocolSpec(0xC0, 0xD8));
  // Both sides are cast to const CFilterNode&, so the base-class operator== is called, comparing
  // the node with itself.
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(*pProtocolFilterNode) == static_cast<const CFilterNode&>(*pProtocolFilterNode)) == TRUE);
}

void CProtocolFilterNodeTestSuite::testWriteToStream() {
  CByteStream pByteStream;
  CProtocolFilterNode pProtocolFilterNode;
  // Even a default node with no data must write at least one byte.
  pProtocolFilterNode.WriteToStream(pByteStream);
  SELFTEST_ASSERT(pByteStream.GetLength()!= 0);
}

void CProtocolFilterNodeTestSuite::testGetType() {
  CProtocolFilterNode pProtocolFilterNode;
  // kNodeType_Protocol is a member constant of the node class and is reached here through the
  // instance.
  SELFTEST_ASSERT(pProtocolFilterNode.GetType() == pProtocolFilterNode.kNodeType_Protocol);
}

void CProtocolFilterNodeTestSuite::testGetInverted() {
  CProtocolFilterNode pProtocolFilterNode;
  // Setting true and then false checks that the flag is stored both ways, not fixed at either
  // value.
  pProtocolFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pProtocolFilterNode.GetInverted() == true);
  pProtocolFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pProtocolFilterNode.GetInverted() == false);
}

void CProtocolFilterNodeTestSuite::testSetInverted() {
  CProtocolFilterNode pProtocolFilterNode;
  // Same steps as testGetInverted, registered under the setter's name.
  pProtocolFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pProtocolFilterNode.GetInverted() == true);
  pProtocolFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pProtocolFilterNode.GetInverted() == false);
}

void CProtocolFilterNodeTestSuite::testGetAndNode() {
  CProtocolFilterNode pProtocolFilterNode;
  CProtocolFilterNode pProtocolFilterNode2;
  // Both nodes live on the stack; the check is only that the link points at the node passed in.
  pProtocolFilterNode.AddAndNode(&pProtocolFilterNode2);
  SELFTEST_ASSERT(pProtocolFilterNode.GetAndNode() == (CFilterNode*) &pProtocolFilterNode2);
}

void CProtocolFilterNodeTestSuite::testGetOrNode() {
  CProtocolFilterNode pProtocolFilterNode;
  CProtocolFilterNode pProtocolFilterNode2;
  pProtocolFilterNode.AddOrNode(&pProtocolFilterNode2);
  SELFTEST_ASSERT(pProtocolFilterNode.GetOrNode() == (CFilterNode*) &pProtocolFilterNode2);
}

void CProtocolFilterNodeTestSuite::testGetParentNode() {
  CProtocolFilterNode pProtocolFilterNode;
  CProtocolFilterNode pProtocolFilterNode2;
  // Adding a child through AddAndNode must also point the child's parent link back at the caller.
  pProtocolFilterNode.AddAndNode(&pProtocolFilterNode2);
  SELFTEST_ASSERT(pProtocolFilterNode2.GetParentNode() == (CFilterNode*) &pProtocolFilterNode);
}

void CProtocolFilterNodeTestSuite::testAddAndNode() {
  CProtocolFilterNode pProtocolFilterNode;
  CProtocolFilterNode pProtocolFilterNode2;
  pProtocolFilterNode.AddAndNode(&pProtocolFilterNode2);
  SELFTEST_ASSERT(pProtocolFilterNode.GetAndNode() == (CFilterNode*) &pProtocolFilterNode2);
}

void CProtocolFilterNodeTestSuite::testAddOrNode() {
  CProtocolFilterNode pProtocolFilterNode;
  CProtocolFilterNode pProtocolFilterNode2;
  pProtocolFilterNode.AddOrNode(&pProtocolFilterNode2);
  SELFTEST_ASSERT(pProtocolFilterNode.GetOrNode() == (CFilterNode*) &pProtocolFilterNode2);
}

void CProtocolFilterNodeTestSuite::testDeleteNode() {
  CProtocolFilterNode pProtocolFilterNode;
  CProtocolFilterNode pProtocolFilterNode2;
  CProtocolFilterNode pProtocolFilterNode3;
  pProtocolFilterNode.AddAndNode(&pProtocolFilterNode2);
  pProtocolFilterNode2.AddAndNode(&pProtocolFilterNode3);
  // Removing the middle node of the chain 1 -> 2 -> 3 must move node 3 up into node 2's place,
  // which the assertion checks on node 1's AND link.
  pProtocolFilterNode2.DeleteNode();
  SELFTEST_ASSERT(pProtocolFilterNode.GetAndNode() == (CFilterNode*) &pProtocolFilterNode3);
}

void CProtocolFilterNodeTestSuite::testDeleteNodeTree() {
  CProtocolFilterNode* pProtocolFilterNode = new CProtocolFilterNode();
  std::unique_ptr<CProtocolFilterNode> holder(pProtocolFilterNode);
  // Nodes 2 and 3 get no holder of their own; once linked, they are reached only through node 1's
  // AND chain.
  CProtocolFilterNode* pProtocolFilterNode2 = new CProtocolFilterNode();
  CProtocolFilterNode* pProtocolFilterNode3 = new CProtocolFilterNode();
  pProtocolFilterNode->AddAndNode(pProtocolFilterNode2);
  pProtocolFilterNode2->AddAndNode(pProtocolFilterNode3);
  // DeleteNodeTree(false) on node 2 must detach it from node 1, leaving node 1's AND link null.
  pProtocolFilterNode2->DeleteNodeTree(false);
  SELFTEST_ASSERT(pProtocolFilterNode->GetAndNode() == NULL);
}

void CProtocolFilterNodeTestSuite::testGetShortDescriptor() {
  // descriptor1 starts uninitialized and is filled by the first call. descriptor2 starts empty, so
  // the first compare proves the descriptor is not an empty string. No length is passed to
  // GetShortDescriptor, so the text must fit in 256 bytes.
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CProtocolFilterNode pProtocolFilterNode;
  pProtocolFilterNode.SetData(ProtocolSpec(0xC0, 0xD8));
  pProtocolFilterNode.GetShortDescriptor(descriptor1);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
  // A second call for the same data must give identical text.
  pProtocolFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
  // Changing the data bytes must change the descriptor, so the text depends on the spec's data.
  pProtocolFilterNode.SetData(ProtocolSpec(0x01, 0x02));
  pProtocolFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
}

void CProtocolFilterNodeTestSuite::testFilterNodeFromStream() {
  CByteStream pByteStream;
  CProtocolFilterNode pProtocolFilterNode;
  pProtocolFilterNode.SetData(ProtocolSpec(0xC0, 0xD8));
  pProtocolFilterNode.WriteToStream(pByteStream);
  // Moves the marker back to the start, so the read begins where the write began.
  pByteStream.SetMarker(0, kMarkerFromStart);
  // FilterNodeFromStream is a static factory returning a new base-class node, which holder then
  // frees.
  CFilterNode* pProtocolFilterNode2 = CFilterNode::FilterNodeFromStream(pByteStream);
  StProtocolTree holder(pProtocolFilterNode2);
  SELFTEST_ASSERT(pProtocolFilterNode2 != NULL);
}

void CProtocolFilterNodeTestSuite::testDuplicateFilterTree() {
  CProtocolFilterNode pProtocolFilterNode;
  CProtocolFilterNode pProtocolFilterNode2;
  // Copies a one-node tree; the copy's AND link is then compared with the original's.
  CFilterNode* pFilterNode = CFilterNode::DuplicateFilterTree(&pProtocolFilterNode);
  StProtocolTree copyHolder(pFilterNode);
  SELFTEST_ASSERT(pProtocolFilterNode.GetAndNode() == pFilterNode->GetAndNode());
}

// suite() does not register this case. It feeds the node's own spec back through SetData, so the
// data does not change.
void CProtocolFilterNodeTestSuite::testSetData() {
  CProtocolFilterNode* pProtocolFilterNode = new CProtocolFilterNode();
  std::unique_ptr<CProtocolFilterNode> holder(pProtocolFilterNode);
  pProtocolFilterNode->SetData(pProtocolFilterNode->GetSpec());
  SELFTEST_ASSERT(pProtocolFilterNode != NULL);
}
