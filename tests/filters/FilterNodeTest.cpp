// The filter model: IDs, filters, the node tree operations and the node stream form.
#include "filters/CFilterNode.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPluginFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "packets/MediaSpecUtil.h"
#include "tests/filters/FilterTestSupport.h"

using filtertest::LogCapture;

namespace {

// Parses the text into a spec of the given type and fails the test if it cannot. A zero mask means
// "keep the parsed mask", so a zero mask has to be set afterwards, as the old-mask test does.
TMediaSpec SpecOf(const char* text, UInt8 type, UInt32 mask = 0) {
  CMediaSpec spec;
  EXPECT_TRUE(UMediaSpecUtils::StringToSpec(text, type, spec)) << text;
  if (mask != 0) spec.fMask = mask;
  return spec;
}

// A stream with no data pointer gives an empty vector instead of a range built from a null
// pointer.
std::vector<UInt8> ContentsOf(const CByteStream& s) {
  const auto* p = static_cast<const UInt8*>(s.GetData());
  return p != nullptr ? std::vector<UInt8>(p, p + s.GetLength()) : std::vector<UInt8>();
}

// Serializes the node, and through it whatever the node links to, into a fresh stream and returns
// the bytes.
std::vector<UInt8> StreamBytes(const CFilterNode& node) {
  CByteStream s;
  node.WriteToStream(s);
  return ContentsOf(s);
}

using filtertest::Tree;

// Rebuilds a tree from raw bytes. An empty input writes nothing, so the reader sees an exhausted
// stream. The marker is reset to the start because writing leaves it at the end.
Tree ReadBack(const std::vector<UInt8>& bytes) {
  CByteStream s;
  if (!bytes.empty()) s.WriteBytes(bytes.data(), UInt32(bytes.size()));
  s.SetMarker(0, kMarkerFromStart);
  return Tree(CFilterNode::FilterNodeFromStream(s));
}

// One node of each kind with data other than the defaults.
std::vector<std::function<CFilterNode*()>> NodesOfEveryKind() {
  // Eight factories, one per node kind. Each call returns a new heap node that the caller must
  // own, so one factory can make the root and its linked nodes.
  return {
      [] {
        // The second spec carries a 0xFFFF0000 mask, so it differs from the parsed default.
        auto* n = new CAddressFilterNode;
        n->SetData(SpecOf("10.1.2.3", kMediaSpecType_IPAddr), SpecOf("10.9.0.0", kMediaSpecType_IPAddr, 0xFFFF0000),
                   true, false);
        return n;
      },
      [] {
        auto* n = new CProtocolFilterNode;
        TMediaSpec spec{};
        spec.fClass = kMediaSpecClass_Protocol;
        spec.fType = kMediaSpecType_Tierkey;
        spec.fMask = 0xC0000000;
        const UInt16 id = 0x1234;
        // The ID is copied in host byte order; the stream test shows it is written big-endian.
        std::memcpy(spec.fData, &id, 2);
        n->SetData(spec);
        n->SetInverted(true);
        return n;
      },
      [] {
        auto* n = new CPortFilterNode;
        n->SetData(SpecOf("80", kMediaSpecType_IPPort), SpecOf("1024", kMediaSpecType_IPPort), false, true);
        return n;
      },
      [] {
        auto* n = new CValueFilterNode;
        n->SetData(2, OVMValue::Make(2, 0x0800), OVMValue::Make(2, 0xFFFF, 0xFF), 12, kValueOp_NotEqual, 3);
        return n;
      },
      [] {
        auto* n = new CErrorFilterNode;
        n->SetData(0x24);
        return n;
      },
      [] {
        auto* n = new CStringFilterNode;
        n->SetData(reinterpret_cast<const UInt8*>("GET /"), 5, 14, 200, false);
        return n;
      },
      [] {
        auto* n = new CLengthFilterNode;
        n->SetData(0, 100);
        return n;
      },
      [] {
        auto* n = new CPluginFilterNode;
        n->SetData("Sniffle");
        return n;
      },
  };
}

}  // namespace

// 0x10001 calls are more than a full cycle of 16-bit IDs, so the loop must reach 0xFFFE. Neither 0
// nor 0xFFFF may appear along the way, and the call after 0xFFFE must give 1.
TEST(FilterID, NeverHandsOutZeroOrAllOnesAndWrapsToOne) {
  bool sawTop = false;
  for (int i = 0; i < 0x10001 && !sawTop; ++i) {
    const FILTER_ID id = CFilter::GetNextID();
    ASSERT_NE(id, 0);
    ASSERT_NE(id, 0xFFFF);
    sawTop = id == 0xFFFE;
  }
  ASSERT_TRUE(sawTop);
  EXPECT_EQ(CFilter::GetNextID(), 1);
}

// A copy gets a new ID yet still compares equal, so equality ignores IDs. Assignment keeps the
// target's own ID. Color, the case of the name and the root node's data each break equality.
TEST(Filter, CopiesTakeNewIDsAndAssignmentKeepsTheTargetsID) {
  CFilter a;
  EXPECT_EQ(a.GetName(), "Untitled Filter");
  EXPECT_EQ(a.GetColor(), 0u);
  EXPECT_EQ(a.GetRootNode(), nullptr);
  a.SetName("Web");
  a.SetColor(0x00FF0000);
  a.SetRootNode(new CErrorFilterNode);

  CFilter copy(a);
  EXPECT_NE(copy.GetID(), a.GetID());
  EXPECT_TRUE(copy == a);
  EXPECT_NE(copy.GetRootNode(), a.GetRootNode());  // a deep copy

  CFilter target;
  const FILTER_ID targetID = target.GetID();
  target = a;
  EXPECT_EQ(target.GetID(), targetID);
  EXPECT_TRUE(target == a);

  target.SetColor(1);
  EXPECT_FALSE(target == a);
  target.SetColor(a.GetColor());
  target.SetName("web");
  EXPECT_FALSE(target == a);
  target.SetName("Web");
  static_cast<CErrorFilterNode*>(target.GetRootNode())->SetData(0x02);
  EXPECT_FALSE(target == a);
}

// An 8-byte buffer holds 7 characters plus the terminator, so "A rather long name" comes back as
// "A rathe". A null name leaves the old name in place, and each refusal logs the failed check.
TEST(Filter, GetNameRefusesNullAndNonPositiveSizesAndCutsLongNames) {
  LogCapture log;
  CFilter f;
  f.SetName("A rather long name");
  char out[8];
  EXPECT_TRUE(f.GetName(out, sizeof out));
  EXPECT_STREQ(out, "A rathe");
  EXPECT_FALSE(f.GetName(nullptr, 8));
  EXPECT_FALSE(f.GetName(out, 0));
  f.SetName(nullptr);
  EXPECT_EQ(f.GetName(), "A rather long name");
  EXPECT_TRUE(log.Contains("!(outName != 0)"));
  EXPECT_TRUE(log.Contains("!(inMaxCount > 0)"));
  EXPECT_TRUE(log.Contains("!(inName != 0)"));
}

// Adding x, which already leads x→y, to node's existing chain node→a→b puts the new chain first
// and hangs the old one off its tail: node→x→y→a→b, with a's parent now y. Or-links behave the
// same way, so p→o2→o1.
TEST(FilterNodeLinks, AddingToAnExistingChainPutsTheOldChainBehindTheNewOne) {
  CErrorFilterNode node, a, b, x, y;
  node.AddAndNode(&a);
  a.AddAndNode(&b);
  x.AddAndNode(&y);
  node.AddAndNode(&x);
  EXPECT_EQ(node.GetAndNode(), &x);
  EXPECT_EQ(x.GetAndNode(), &y);
  EXPECT_EQ(y.GetAndNode(), &a);
  EXPECT_EQ(a.GetParentNode(), &y);
  EXPECT_EQ(a.GetAndNode(), &b);

  CErrorFilterNode p, o1, o2;
  p.AddOrNode(&o1);
  p.AddOrNode(&o2);
  EXPECT_EQ(p.GetOrNode(), &o2);
  EXPECT_EQ(o2.GetOrNode(), &o1);
  EXPECT_EQ(o1.GetParentNode(), &o2);

  LogCapture log;
  // Null nodes are refused and logged once per call, and the existing links stay as they were.
  p.AddAndNode(nullptr);
  p.AddOrNode(nullptr);
  EXPECT_EQ(log.Count("!(inNode != 0)"), 2);
}

// Nodes live on the stack here because DeleteNode only unlinks; it does not free.
TEST(FilterNodeLinks, DeleteNodePutsTheChildrenInItsPlace) {
  {  // middle of an AND chain
    CErrorFilterNode a, b, d;
    a.AddAndNode(&b);
    b.AddAndNode(&d);
    // DeleteNode returns the node that was the deleted node's parent.
    EXPECT_EQ(b.DeleteNode(), &a);
    EXPECT_EQ(a.GetAndNode(), &d);
    EXPECT_EQ(d.GetParentNode(), &a);
  }
  {  // a root with an and-node and an or-node
    CErrorFilterNode root, andNode, orNode;
    root.AddAndNode(&andNode);
    root.AddOrNode(&orNode);
    // With no parent, the and-node becomes the new root, keeps no parent, and takes the old
    // or-node as its own or-node.
    root.DeleteNode();
    EXPECT_EQ(andNode.GetParentNode(), nullptr);
    EXPECT_EQ(andNode.GetOrNode(), &orNode);
    EXPECT_EQ(orNode.GetParentNode(), &andNode);
  }
  {  // an or-node with both children: its or-chain, then its and-node
    CErrorFilterNode p, n, nAnd, nOr;
    p.AddOrNode(&n);
    n.AddAndNode(&nAnd);
    n.AddOrNode(&nOr);
    n.DeleteNode();
    EXPECT_EQ(p.GetOrNode(), &nOr);
    EXPECT_EQ(nOr.GetOrNode(), &nAnd);
    EXPECT_EQ(nAnd.GetParentNode(), &nOr);
  }
  {  // an and-node with only an or-node: the or-node continues the chain
    CErrorFilterNode p, n, nOr;
    p.AddAndNode(&n);
    n.AddOrNode(&nOr);
    n.DeleteNode();
    EXPECT_EQ(p.GetAndNode(), &nOr);
    EXPECT_EQ(nOr.GetParentNode(), &p);
  }
}

// Heap nodes are needed here because DeleteNodeTree frees them.
TEST(FilterNodeLinks, DeleteNodeTreeKeepsTheOrChainInPlaceWhenAsked) {
  auto* root = new CErrorFilterNode;
  auto* n = new CErrorFilterNode;
  auto* nAnd = new CErrorFilterNode;
  auto* nOr = new CLengthFilterNode;
  root->AddAndNode(n);
  n->AddAndNode(nAnd);
  n->AddOrNode(nOr);
  // Passing false frees n with its and-chain but splices n's or-chain into n's place under root.
  n->DeleteNodeTree(false);  // frees n and nAnd
  EXPECT_EQ(root->GetAndNode(), nOr);
  EXPECT_EQ(nOr->GetParentNode(), root);
  // Passing true frees root and everything still linked to it, including nOr.
  root->DeleteNodeTree(true);
}

// Nodes compared through the base class, as the program compares them: comparing two nodes
// of one derived class reads as ambiguous under C++20's reversed operators.
static bool SameNode(const CFilterNode& a, const CFilterNode& b) { return a == b; }

TEST(FilterNodeEquality, ValueNodesCompareTheirValuesUnderTheirMasks) {
  CValueFilterNode a, b;
  // Both values are compared under mask 0x0F. Here 0x12 and 0x32 share the low nibble 2, so they
  // are equal; 0x33 gives 3 and differs. A change in the last argument alone (1 versus 3) also
  // breaks equality.
  a.SetData(1, OVMValue::Make(1, 0x12), OVMValue::Make(1, 0x0F, 0xFF), 3, 1, 1);
  b.SetData(1, OVMValue::Make(1, 0x32), OVMValue::Make(1, 0x0F, 0xFF), 3, 1, 1);
  EXPECT_TRUE(SameNode(a, b));
  b.SetData(1, OVMValue::Make(1, 0x33), OVMValue::Make(1, 0x0F, 0xFF), 3, 1, 1);
  EXPECT_FALSE(SameNode(a, b));
  b.SetData(1, OVMValue::Make(1, 0x12), OVMValue::Make(1, 0x0F, 0xFF), 3, 1, 3);
  EXPECT_FALSE(SameNode(a, b));

  CErrorFilterNode e;
  // Nodes of different kinds are unequal whichever side does the comparing.
  EXPECT_FALSE(a.operator==(e));
  EXPECT_FALSE(e.operator==(a));
}

// A link on one side only makes the nodes unequal. Linked nodes are compared too, including their
// data and their inverted flag.
TEST(FilterNodeEquality, LinksTakePartAndOneSidedLinksDiffer) {
  CErrorFilterNode a, b, aAnd, bAnd;
  a.AddAndNode(&aAnd);
  EXPECT_FALSE(SameNode(a, b));
  b.AddAndNode(&bAnd);
  EXPECT_TRUE(SameNode(a, b));
  bAnd.SetData(0x02);
  EXPECT_FALSE(SameNode(a, b));
  bAnd.SetData(0);
  bAnd.SetInverted(true);
  EXPECT_FALSE(SameNode(a, b));
}

// Two nodes without names compare equal, but the comparison logs its failed check along the way.
TEST(FilterNodeEquality, PluginNodesWithoutNamesAreEqualAndSayIt) {
  LogCapture log;
  CPluginFilterNode a, b;
  EXPECT_TRUE(SameNode(a, b));
  EXPECT_TRUE(log.Contains("!(m_pPluginName != pOtherNode->m_pPluginName)"));
  a.SetData("x");
  EXPECT_FALSE(SameNode(a, b));
  b.SetData("x");
  EXPECT_TRUE(SameNode(a, b));
}

TEST(FilterNodeStream, DefaultNodesHaveTheirDocumentedBytes) {
  using V = std::vector<UInt8>;
  // An error node with mask 0x36 streams as five bytes: 0x05, 0x00, the mask 0x36, then two zero
  // bytes.
  CErrorFilterNode error;
  error.SetData(0x36);
  EXPECT_EQ(StreamBytes(error), (V{0x05, 0x00, 0x36, 0x00, 0x00}));
  CPluginFilterNode plugin;
  plugin.SetData("plugin");
  // The byte 7 is the length of "plugin" (six characters) plus its terminating zero.
  EXPECT_EQ(StreamBytes(plugin), (V{0x08, 0, 0, 7, 'p', 'l', 'u', 'g', 'i', 'n', 0, 0, 0}));
  // The default length bounds show up big-endian: 0x0040 is 64 and 0x05EE is 1518.
  EXPECT_EQ(StreamBytes(CLengthFilterNode()), (V{0x07, 0, 0, 0x40, 0x05, 0xEE, 0, 0}));
  EXPECT_EQ(StreamBytes(CStringFilterNode()), (V{0x06, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0}));
  EXPECT_EQ(StreamBytes(CValueFilterNode()),
            (V{0x04, 0, 0, 4, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 1, 0, 0}));
  // Spec-based kinds are checked only by size, since their bytes depend on the parsed specs.
  EXPECT_EQ(StreamBytes(CProtocolFilterNode()).size(), 36u);
  EXPECT_EQ(StreamBytes(CPortFilterNode()).size(), 70u);
  EXPECT_EQ(StreamBytes(CAddressFilterNode()).size(), 70u);
}

TEST(FilterNodeStream, MediaSpecsAreStoredBigEndian) {
  CProtocolFilterNode node;
  TMediaSpec spec{};
  spec.fClass = kMediaSpecClass_Protocol;
  spec.fType = kMediaSpecType_Tierkey;
  spec.fMask = 0xC0000000;
  const UInt16 id = 0x0102;
  std::memcpy(spec.fData, &id, 2);
  node.SetData(spec);
  const auto bytes = StreamBytes(node);
  // Skips the two leading bytes and takes the spec head: class, type, the four mask bytes, then
  // the data. Whatever the host byte order, the ID 0x0102 appears as 0x01 then 0x02.
  const std::vector<UInt8> head(bytes.begin() + 2, bytes.begin() + 2 + 10);
  EXPECT_EQ(head, (std::vector<UInt8>{1, 9, 0, 0, 0xC0, 0, 0, 0, 0x01, 0x02}));
}

// Each kind is built with an and-node, an or-node under that and-node, and an or-node on the root.
// Reading back must give an equal tree with rebuilt parent pointers and byte-identical
// re-serialization. DuplicateFilterTree must give a deep copy with its own parent links.
TEST(FilterNodeStream, EveryKindReadsBackEqualWithItsLinks) {
  for (auto& make : NodesOfEveryKind()) {
    Tree root(make());
    root->AddAndNode(make());
    root->GetAndNode()->AddOrNode(make());
    root->AddOrNode(new CLengthFilterNode);
    const auto bytes = StreamBytes(*root);
    Tree back = ReadBack(bytes);
    ASSERT_NE(back, nullptr) << int(root->GetType());
    EXPECT_TRUE(*back == *root) << int(root->GetType());
    EXPECT_EQ(back->GetAndNode()->GetParentNode(), back.get());
    EXPECT_EQ(back->GetAndNode()->GetOrNode()->GetParentNode(), back->GetAndNode());
    EXPECT_EQ(StreamBytes(*back), bytes) << int(root->GetType());

    Tree copy(CFilterNode::DuplicateFilterTree(root.get()));
    EXPECT_TRUE(*copy == *root);
    EXPECT_NE(copy->GetAndNode(), root->GetAndNode());
    EXPECT_EQ(copy->GetOrNode()->GetParentNode(), copy.get());
  }
}

TEST(FilterNodeStream, ExhaustedStreamsLeaveTheReadingDefaults) {
  // A value node cut after its size: the rest keeps value 0, mask all ones, offset 0,
  // operator 0, flags 0.
  Tree value = ReadBack({0x04, 0x01, 0x00, 0x02});
  ASSERT_NE(value, nullptr);
  const auto& v = static_cast<const CValueFilterNode&>(*value);
  EXPECT_TRUE(v.GetInverted());
  EXPECT_EQ(v.GetSize(), 2);
  EXPECT_EQ(v.GetMask().Get(4), 0xFFFFFFFFu);
  EXPECT_EQ(v.GetOperator(), 0);
  EXPECT_EQ(v.GetFlags(), 0);

  // A length node with no bounds bytes keeps its default minimum of 64.
  Tree length = ReadBack({0x07, 0x00, 0x00});
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(static_cast<CLengthFilterNode&>(*length).GetMinimum(), 64);

  // The stored name length 9 is longer than the two bytes that follow, so no name is set.
  Tree plugin = ReadBack({0x08, 0x00, 0x00, 0x09, 'a', 'b'});
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(static_cast<CPluginFilterNode&>(*plugin).GetPluginName(), nullptr);

  Tree none = ReadBack({0x08, 0, 0, 0, 0, 0});
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(static_cast<CPluginFilterNode&>(*none).GetPluginName(), nullptr);
  // A kind byte of 0 or 9, and an empty stream, all give no tree.
  EXPECT_EQ(ReadBack({0x00}), nullptr);
  EXPECT_EQ(ReadBack({0x09, 0x00}), nullptr);
  EXPECT_EQ(ReadBack({}), nullptr);
}

// An IP mask with only its top four bits set reads as a per-byte mask. Each bit becomes a full
// byte: 0xC0000000 turns into 0xFFFF0000, and 0xA0000000 turns into 0xFF00FF00. A mask with lower
// bits set, such as 0xFFFFFF00, stays as it is, and so does zero.
TEST(FilterNodeStream, OldPerByteIPMasksBecomeBitMasksOnAddressNodesOnly) {
  struct Case {
    UInt32 stored;
    UInt32 read;
  } cases[] = {
      {0xF0000000, 0xFFFFFFFF}, {0xC0000000, 0xFFFF0000}, {0x80000000, 0xFF000000},
      {0xA0000000, 0xFF00FF00}, {0xFFFFFF00, 0xFFFFFF00}, {0x00000000, 0x00000000},
  };
  for (const Case& c : cases) {
    CAddressFilterNode address;
    address.SetData(SpecOf("10.1.2.3", kMediaSpecType_IPAddr, c.stored),
                    SpecOf("10.1.2.3", kMediaSpecType_IPAddr, c.stored), true, true);
    // SpecOf ignores a zero mask, so the zero is set on the parsed spec afterwards.
    if (c.stored == 0) {
      TMediaSpec zero = address.GetFirstSpec();
      zero.fMask = 0;
      address.SetData(zero, zero, true, true);
    }
    Tree back = ReadBack(StreamBytes(address));
    const auto& a = static_cast<const CAddressFilterNode&>(*back);
    EXPECT_EQ(a.GetFirstSpec().fMask, c.read) << std::hex << c.stored;
    EXPECT_EQ(a.GetSecondSpec().fMask, c.read) << std::hex << c.stored;
  }
  // An Ethernet address with the same 0xF0000000 mask reads back unchanged; only IP addresses are
  // converted.
  CAddressFilterNode ethernet;
  ethernet.SetData(SpecOf("00:11:22:33:44:55", kMediaSpecType_EthernetAddr, 0xF0000000),
                   SpecOf("00:11:22:33:44:55", kMediaSpecType_EthernetAddr, 0), true, true);
  Tree back = ReadBack(StreamBytes(ethernet));
  EXPECT_EQ(static_cast<CAddressFilterNode&>(*back).GetFirstSpec().fMask, 0xF0000000u);
}

TEST(FilterNodeStream, DamagedKindDataAreRefusedWithAClearError) {
  LogCapture log("CStringFilterNode");
  // Pattern length -1.
  EXPECT_THROW(ReadBack({0x06, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0}), LException);
  EXPECT_TRUE(log.Contains("string pattern length -1 is negative"));
  // Pattern longer than what follows.
  EXPECT_THROW(ReadBack({0x06, 0x00, 0x7F, 0xFF, 'a', 'b'}), LException);
  EXPECT_TRUE(log.Contains("string pattern of 32767 bytes runs past the end of the data (2 bytes left)"));
}

TEST(FilterNodeStream, TreesNestedTooDeeplyAreRefused) {
  LogCapture log("CFilterNode");
  std::vector<UInt8> chain;
  // One node more than kMaxStreamDepth, each chained to the next. The trailing zeros close every
  // node's remaining links.
  for (UInt32 i = 0; i < CFilterNode::kMaxStreamDepth + 1; ++i) {
    chain.insert(chain.end(), {0x05, 0x00, 0x02});  // an error node whose and-node follows
  }
  chain.insert(chain.end(), CFilterNode::kMaxStreamDepth + 2, 0x00);
  EXPECT_THROW(ReadBack(chain), LException);
  EXPECT_TRUE(log.Contains("condition tree nests deeper than 256 nodes"));

  // Exactly the limit reads.
  std::vector<UInt8> fits;
  // Exactly kMaxStreamDepth nodes must still read, so the limit is inclusive.
  for (UInt32 i = 0; i < CFilterNode::kMaxStreamDepth; ++i) fits.insert(fits.end(), {0x05, 0x00, 0x02});
  fits.insert(fits.end(), CFilterNode::kMaxStreamDepth + 1, 0x00);
  EXPECT_NE(ReadBack(fits), nullptr);
}

TEST(FilterNodeStream, AnUnknownKindInsideATreeEndsItThereAndIsLogged) {
  LogCapture log("CFilterNode");
  // The byte 0x63 (99) at offset 3 is where the and-node's kind would be. Reading stops there: the
  // first node is kept without an and-node, and the log names the kind and offset.
  Tree tree = ReadBack({0x05, 0x00, 0x02, 0x63, 0x00});
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetAndNode(), nullptr);
  EXPECT_TRUE(log.Contains("unknown node kind 99 at offset 3"));
}

TEST(FilterNodeDescriptor, EveryKindDescribesItself) {
  auto text = [](const CFilterNode& n) {
    // The buffer is filled with 'x' first, so a missing terminator would show up as trailing 'x's.
    char out[256];
    std::memset(out, 'x', sizeof out);
    n.GetShortDescriptor(out);
    return std::string(out);
  };
  CLengthFilterNode length;
  const std::pair<std::pair<UInt16, UInt16>, const char*> lengths[] = {
      {{64, 1518}, ">=64 & <=1518"}, {{0, 0xFFFF}, "Any"}, {{64, 0xFFFF}, ">=64"}, {{0, 100}, "<=100"}};
  for (const auto& [bounds, expected] : lengths) {
    length.SetData(bounds.first, bounds.second);
    EXPECT_EQ(text(length), expected);
  }
  CErrorFilterNode error;
  const std::pair<UInt8, const char*> errors[] = {{0x36, "CFOR"}, {0x24, "FR"}, {0x00, ""}, {0x10, "O"}};
  for (const auto& [mask, expected] : errors) {
    error.SetData(mask);
    EXPECT_EQ(text(error), expected);
  }
  CValueFilterNode value;
  struct V {
    UInt16 size;
    UInt32 v;
    UInt8 flags;
    const char* expected;
  } values[] = {
      {1, 0x80, 0, "128"},       {1, 0x80, 2, "-128"},     {1, 0x80, 6, "0x80"},
      {2, 0xFFFE, 2, "-2"},      {2, 0x0800, 4, "0x0800"}, {2, 0x0800, 0, "2048"},
      {4, 0xFFFFFFFF, 2, "-1"},  {4, 0x12345678, 4, "0x12345678"},
      {4, 0xFFFFFFFF, 0, "4294967295"}, {3, 0x7F, 0, "127"},
  };
  for (const V& c : values) {
    value.SetData(c.size, OVMValue::Make(c.size, c.v), OVMValue::Make(4, 0xFFFFFFFF), 0, 1, c.flags);
    EXPECT_EQ(text(value), c.expected) << c.size << " " << c.v;
  }
  CStringFilterNode str;
  const std::string longPattern(100, 'q');
  // A 100-byte pattern is cut to 63 characters in the descriptor.
  str.SetData(reinterpret_cast<const UInt8*>(longPattern.data()), 100, -1, -1, true);
  EXPECT_EQ(text(str), std::string(63, 'q'));
  CPluginFilterNode plugin;
  EXPECT_EQ(text(plugin), "<none>");
  plugin.SetData(std::string(400, 'n').c_str());
  EXPECT_EQ(text(plugin), std::string(255, 'n'));
  CPortFilterNode port;
  port.SetData(SpecOf("80", kMediaSpecType_IPPort), SpecOf("80", kMediaSpecType_IPPort), true, true);
  EXPECT_EQ(text(port), "80");
}

TEST(FilterNodeData, StringSetDataRefusesNegativeLengths) {
  LogCapture log;
  CStringFilterNode node;
  // A negative length stores no pattern (length 0, null pointer) and logs the failed check.
  node.SetData(reinterpret_cast<const UInt8*>("abc"), -1, -1, -1, true);
  EXPECT_EQ(node.GetPatternLength(), 0);
  EXPECT_EQ(node.GetPattern(), nullptr);
  EXPECT_TRUE(log.Contains("!(length >= 0)"));
}
