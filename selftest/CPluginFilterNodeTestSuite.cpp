/*
 * Exercises the plug-in filter node through the CppUnit runner. suite() registers each case by
 * name, and each case builds nodes on the stack or the heap, acts on them and checks the result
 * with SELFTEST_ASSERT. The cases cover construction, cloning, equality on the node's data string,
 * writing to and reading from a CByteStream, and the inverted flag. They also cover And/Or child
 * links, parent back links, node and subtree deletion, the short descriptor text and tree
 * duplication. Heap nodes sit in a unique_ptr, and trees returned by the filter code sit in
 * StPluginTree, so each case frees what it allocated.
 */
#include "selftest/CPluginFilterNodeTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>
#include <log4cpp/Category.hh>

#include "filters/CPluginFilterNode.h"
#include "foundation/ByteStream.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

#ifndef TRUE
// TRUE and FALSE are defined only when no earlier header has done so; the equality case compares
// the bool result of operator== against them, so TRUE has to stay 1 and FALSE 0.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace {

// One log category, looked up once at static initialization under the suite's name, carries the
// debug trace written by testOperatorEquality.
log4cpp::Category& gPluginFilterNodeTestSuiteLog = log4cpp::Category::getInstance("CPluginFilterNodeTestSuite");

// Frees a tree read or copied by a case.
struct StPluginTree {
  // Takes the root pointer as given; a null root is allowed, so a holder can be built before the
  // case checks whether a read produced a node.
  explicit StPluginTree(CFilterNode* root) : fRoot(root) {}
  ~StPluginTree() {
    // Hands the whole tree under fRoot to DeleteNodeTree with true; nothing is done for a null
    // root.
    if (fRoot != NULL) fRoot->DeleteNodeTree(true);
  }
  // Copying is deleted so that only one holder ever calls DeleteNodeTree on a given root.
  StPluginTree(const StPluginTree&) = delete;
  StPluginTree& operator=(const StPluginTree&) = delete;
  CFilterNode* fRoot;
};

}  // namespace

// The default constructor names the case after this source file through UDebugging::FileName; the
// second constructor takes the name from the caller.
CPluginFilterNodeTestSuite::CPluginFilterNodeTestSuite() : CppUnit::TestCase(UDebugging::FileName(__FILE__)) {}

CPluginFilterNodeTestSuite::CPluginFilterNodeTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CPluginFilterNodeTestSuite::~CPluginFilterNodeTestSuite() = default;

// Builds a fresh TestSuite, adds one case per listed method in this order, and releases it so the
// caller owns the returned Test.
CppUnit::Test* CPluginFilterNodeTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CPluginFilterNodeTestSuite");
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testEmptyConstructor));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testFilterConstructor));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testByteStreamConstructor));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testClone));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testOperatorEquality));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testWriteToStream));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testGetType));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testGetInverted));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testSetInverted));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testGetAndNode));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testGetOrNode));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testGetParentNode));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testAddAndNode));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testAddOrNode));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testDeleteNode));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testDeleteNodeTree));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testGetShortDescriptor));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testFilterNodeFromStream));
  suite->addTest(SELFTEST_CASE(CPluginFilterNodeTestSuite, testDuplicateFilterTree));
  return suite.release();
}

// Checks that default construction runs; the unique_ptr frees the node when the case ends, so the
// destructor runs too.
void CPluginFilterNodeTestSuite::testEmptyConstructor() {
  CPluginFilterNode* pPluginFilterNode = new CPluginFilterNode();
  std::unique_ptr<CPluginFilterNode> holder(pPluginFilterNode);
  SELFTEST_ASSERT(pPluginFilterNode != NULL);
}

void CPluginFilterNodeTestSuite::testFilterConstructor() {
  CPluginFilterNode pPluginFilterNode;
  // Copy-constructs a heap node from a default stack node, so both the copy constructor and the
  // copy's destructor run.
  CPluginFilterNode* pPluginFilterNode2 = new CPluginFilterNode(pPluginFilterNode);
  std::unique_ptr<CPluginFilterNode> holder(pPluginFilterNode2);
  SELFTEST_ASSERT(pPluginFilterNode2 != NULL);
}

void CPluginFilterNodeTestSuite::testByteStreamConstructor() {
  CByteStream pByteStream;
  CPluginFilterNode pPluginFilterNode;
  // Builds a node from a CByteStream that has had nothing written to it; the case needs only that
  // construction returns and the node can be freed.
  CPluginFilterNode* pPluginFilterNode2 = new CPluginFilterNode(pByteStream);
  std::unique_ptr<CPluginFilterNode> holder(pPluginFilterNode2);
  SELFTEST_ASSERT(pPluginFilterNode2 != NULL);
}

void CPluginFilterNodeTestSuite::testClone() {
  CPluginFilterNode* pPluginFilterNode = new CPluginFilterNode();
  std::unique_ptr<CPluginFilterNode> holder(pPluginFilterNode);
  // Clone hands back ownership as a unique_ptr<CFilterNode>; cloneHolder frees the copy when the
  // case ends.
  std::unique_ptr<CFilterNode> cloneHolder = pPluginFilterNode->Clone();
  CFilterNode* pFilterNode = cloneHolder.get();
  SELFTEST_ASSERT(pFilterNode != NULL);
}

void CPluginFilterNodeTestSuite::testOperatorEquality() {
  // The debug lines mark progress through the steps below, so a failure can be placed between two
  // markers in the log; 1 and 10 come before the first check, and 2 to 4 follow each check in
  // turn.
  gPluginFilterNodeTestSuiteLog.debug("testOperatorEquality");
  CPluginFilterNode pPluginFilterNode;
  CPluginFilterNode pPluginFilterNode2;
  gPluginFilterNodeTestSuiteLog.debugStream() << "testOperatorEquality" << 1;
  gPluginFilterNodeTestSuiteLog.debugStream() << "testOperatorEquality" << 10;
  // Both operands are cast to const CFilterNode& so the comparison goes through the base class's
  // operator==; two fresh nodes with no data compare equal.
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(pPluginFilterNode) == static_cast<const CFilterNode&>(pPluginFilterNode2)) == TRUE);
  gPluginFilterNodeTestSuiteLog.debugStream() << "testOperatorEquality" << 2;
  pPluginFilterNode.SetData("plugin");
  // Setting "plugin" on one node alone must make the pair differ.
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(pPluginFilterNode) == static_cast<const CFilterNode&>(pPluginFilterNode2)) == FALSE);
  gPluginFilterNodeTestSuiteLog.debugStream() << "testOperatorEquality" << 3;
  pPluginFilterNode2.SetData("plugin2");
  // Two different strings, "plugin" and "plugin2", must still differ.
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(pPluginFilterNode) == static_cast<const CFilterNode&>(pPluginFilterNode2)) == FALSE);
  gPluginFilterNodeTestSuiteLog.debugStream() << "testOperatorEquality" << 4;
  pPluginFilterNode2.SetData("plugin");
  // Once both hold "plugin" the pair is equal again, so equality follows the data string and not
  // object identity.
  SELFTEST_ASSERT((static_cast<const CFilterNode&>(pPluginFilterNode) == static_cast<const CFilterNode&>(pPluginFilterNode2)) == TRUE);
}

void CPluginFilterNodeTestSuite::testWriteToStream() {
  CByteStream pByteStream;
  // The stream starts empty, so any length after WriteToStream comes from this one node.
  SELFTEST_ASSERT(pByteStream.GetLength() == 0);
  CPluginFilterNode pPluginFilterNode;
  pPluginFilterNode.SetData("plugin");
  pPluginFilterNode.WriteToStream(pByteStream);
  SELFTEST_ASSERT(pByteStream.GetLength()!= 0);
}

void CPluginFilterNodeTestSuite::testGetType() {
  CPluginFilterNode pPluginFilterNode;
  // kNodeType_Plugin is read through the instance; a default-constructed node must already report
  // it.
  SELFTEST_ASSERT(pPluginFilterNode.GetType() == pPluginFilterNode.kNodeType_Plugin);
}

void CPluginFilterNodeTestSuite::testGetInverted() {
  CPluginFilterNode pPluginFilterNode;
  // Setting true and then false checks that the flag follows each set instead of holding a fixed
  // value.
  pPluginFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pPluginFilterNode.GetInverted() == true);
  pPluginFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pPluginFilterNode.GetInverted() == false);
}

void CPluginFilterNodeTestSuite::testSetInverted() {
  CPluginFilterNode pPluginFilterNode;
  // The same true-then-false round trip, run under the setter's name.
  pPluginFilterNode.SetInverted(true);
  SELFTEST_ASSERT(pPluginFilterNode.GetInverted() == true);
  pPluginFilterNode.SetInverted(false);
  SELFTEST_ASSERT(pPluginFilterNode.GetInverted() == false);
}

void CPluginFilterNodeTestSuite::testGetAndNode() {
  CPluginFilterNode pPluginFilterNode;
  CPluginFilterNode pPluginFilterNode2;
  // Both nodes live on the stack; AddAndNode stores the address of the second, and the check
  // compares it through a CFilterNode pointer.
  pPluginFilterNode.AddAndNode(&pPluginFilterNode2);
  SELFTEST_ASSERT(pPluginFilterNode.GetAndNode() == (CFilterNode*) &pPluginFilterNode2);
}

void CPluginFilterNodeTestSuite::testGetOrNode() {
  CPluginFilterNode pPluginFilterNode;
  CPluginFilterNode pPluginFilterNode2;
  // AddOrNode fills the Or link the same way; the And link is not touched.
  pPluginFilterNode.AddOrNode(&pPluginFilterNode2);
  SELFTEST_ASSERT(pPluginFilterNode.GetOrNode() == (CFilterNode*) &pPluginFilterNode2);
}

void CPluginFilterNodeTestSuite::testGetParentNode() {
  CPluginFilterNode pPluginFilterNode;
  CPluginFilterNode pPluginFilterNode2;
  // Adding an And child also sets the child's parent link, so the back pointer is checked on the
  // child, not on the root.
  pPluginFilterNode.AddAndNode(&pPluginFilterNode2);
  SELFTEST_ASSERT(pPluginFilterNode2.GetParentNode() == (CFilterNode*) &pPluginFilterNode);
}

void CPluginFilterNodeTestSuite::testAddAndNode() {
  CPluginFilterNode pPluginFilterNode;
  CPluginFilterNode pPluginFilterNode2;
  pPluginFilterNode.AddAndNode(&pPluginFilterNode2);
  SELFTEST_ASSERT(pPluginFilterNode.GetAndNode() == (CFilterNode*) &pPluginFilterNode2);
}

void CPluginFilterNodeTestSuite::testAddOrNode() {
  CPluginFilterNode pPluginFilterNode;
  CPluginFilterNode pPluginFilterNode2;
  pPluginFilterNode.AddOrNode(&pPluginFilterNode2);
  SELFTEST_ASSERT(pPluginFilterNode.GetOrNode() == (CFilterNode*) &pPluginFilterNode2);
}

void CPluginFilterNodeTestSuite::testDeleteNode() {
  CPluginFilterNode pPluginFilterNode;
  CPluginFilterNode pPluginFilterNode2;
  CPluginFilterNode pPluginFilterNode3;
  // Builds the chain root to node 2 to node 3 over And links, checking each link as it is made.
  pPluginFilterNode.AddAndNode(&pPluginFilterNode2);
  SELFTEST_ASSERT(pPluginFilterNode.GetAndNode() == (CFilterNode*) &pPluginFilterNode2);
  pPluginFilterNode2.AddAndNode(&pPluginFilterNode3);
  SELFTEST_ASSERT(pPluginFilterNode2.GetAndNode() == (CFilterNode*) &pPluginFilterNode3);
  // Removing the middle node must splice its And child into the parent: the root's And link moves
  // from node 2 to node 3.
  pPluginFilterNode2.DeleteNode();
  SELFTEST_ASSERT(pPluginFilterNode.GetAndNode() == (CFilterNode*) &pPluginFilterNode3);
}

void CPluginFilterNodeTestSuite::testDeleteNodeTree() {
  CPluginFilterNode* pPluginFilterNode = new CPluginFilterNode();
  // Only the root is held by the unique_ptr; node 2 and node 3 are plain heap pointers linked
  // below it.
  std::unique_ptr<CPluginFilterNode> holder(pPluginFilterNode);
  CPluginFilterNode* pPluginFilterNode2 = new CPluginFilterNode();
  CPluginFilterNode* pPluginFilterNode3 = new CPluginFilterNode();
  pPluginFilterNode->AddAndNode(pPluginFilterNode2);
  SELFTEST_ASSERT(pPluginFilterNode->GetAndNode() == pPluginFilterNode2);
  pPluginFilterNode2->AddAndNode(pPluginFilterNode3);
  SELFTEST_ASSERT(pPluginFilterNode2->GetAndNode() == pPluginFilterNode3);
  // DeleteNodeTree on node 2 with false removes the subtree of node 2 and node 3 from under the
  // root, which leaves the root's And link NULL.
  pPluginFilterNode2->DeleteNodeTree(false);
  SELFTEST_ASSERT(pPluginFilterNode->GetAndNode() == NULL);
}

void CPluginFilterNodeTestSuite::testGetShortDescriptor() {
  // descriptor1 gets its text from the first GetShortDescriptor call; descriptor2 starts empty, so
  // the first compare shows the descriptor is not an empty string.
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CPluginFilterNode pPluginFilterNode;
  pPluginFilterNode.SetData("plugin");
  pPluginFilterNode.GetShortDescriptor(descriptor1);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
  // Asking twice with the same data must give the same text.
  pPluginFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
  // Changing the data to "plugin2" must change the descriptor.
  pPluginFilterNode.SetData("plugin2");
  pPluginFilterNode.GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result != 0);
}

void CPluginFilterNodeTestSuite::testFilterNodeFromStream() {
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CByteStream pByteStream;
  CPluginFilterNode pPluginFilterNode;
  pPluginFilterNode.SetData("plugin");
  // Writes a node holding "plugin" and keeps its descriptor to compare with the node read back
  // from the same bytes.
  pPluginFilterNode.WriteToStream(pByteStream);
  pPluginFilterNode.GetShortDescriptor(descriptor1);
  // Moves the marker back to offset 0 from the start, so the read begins with the first byte
  // WriteToStream put in the stream.
  pByteStream.SetMarker(0, kMarkerFromStart);
  CFilterNode* pPluginFilterNode2 = CFilterNode::FilterNodeFromStream(pByteStream);
  // The holder takes the result before the NULL check, which StPluginTree allows.
  StPluginTree holder(pPluginFilterNode2);
  if (pPluginFilterNode2 == NULL) {
    SELFTEST_FAIL("FilterNodeFromStream gave no node");
  }
  pPluginFilterNode2->GetShortDescriptor(descriptor2);
  // The round trip passes when the read node's descriptor matches the written one character for
  // character.
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
}

void CPluginFilterNodeTestSuite::testDuplicateFilterTree() {
  char descriptor1[256];
  char descriptor2[256] = "";
  int result;
  CPluginFilterNode pPluginFilterNode;
  CPluginFilterNode* pPluginFilterNode2 = new CPluginFilterNode();
  // The child is heap-allocated and held by a unique_ptr, and the stack root links to it over And.
  std::unique_ptr<CPluginFilterNode> holder(pPluginFilterNode2);
  pPluginFilterNode2->SetData("plugin");
  pPluginFilterNode.AddAndNode(pPluginFilterNode2);
  // DuplicateFilterTree copies the tree from the root; copyHolder owns the new tree and frees it
  // through DeleteNodeTree(true).
  CFilterNode* pFilterNode = CFilterNode::DuplicateFilterTree(&pPluginFilterNode);
  StPluginTree copyHolder(pFilterNode);
  // Compares the And children of the original and the copy by descriptor, so the check needs the
  // copy to carry the child and its "plugin" data.
  pPluginFilterNode.GetAndNode()->GetShortDescriptor(descriptor1);
  pFilterNode->GetAndNode()->GetShortDescriptor(descriptor2);
  result = strcmp(descriptor1, descriptor2);
  SELFTEST_ASSERT(result == 0);
}

void CPluginFilterNodeTestSuite::testSetData() {
  CPluginFilterNode* pPluginFilterNode = new CPluginFilterNode();
  std::unique_ptr<CPluginFilterNode> holder(pPluginFilterNode);
  // Sets the data on a heap node; the check needs only that the call returns.
  pPluginFilterNode->SetData("plugin");
  SELFTEST_ASSERT(pPluginFilterNode != NULL);
}
