// The compiler: the programs that trees of every shape and kind compile to.
#include "filters/FilterCompiler.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPluginFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "filters/FilterOps.h"
#include "tests/filters/FilterTestSupport.h"

namespace {

using V = std::vector<UInt8>;

// Compiles root into a fresh stream and copies its bytes out; a stream with no data, as a null
// root gives, yields an empty vector.
V Program(CFilterNode* root) {
  CByteStream out;
  FilterCompile(root, out);
  const auto* p = static_cast<const UInt8*>(out.GetData());
  return p != nullptr ? V(p, p + out.GetLength()) : V();
}

// The op sequence as text: "AND(3) E E E"; tests are letters by kind.
std::string Shape(const V& program) {
  std::string text;
  std::size_t i = 0;
  // Each record has a 4-byte head: the op in byte 0 and the operand length, high byte first, in
  // bytes 2 and 3. The operand follows, so the next record starts 4 + length bytes further on. AND
  // and OR print the operand count from their first two operand bytes, an error test prints its
  // mask byte as a letter, and an op with no case prints "?" and its number.
  while (i + 4 <= program.size()) {
    const UInt8 op = program[i];
    const UInt16 length = UInt16((program[i + 2] << 8) | program[i + 3]);
    if (!text.empty()) text += ' ';
    switch (op) {
      case FILTER_OP_OR: text += "OR(" + std::to_string((program[i + 4] << 8) | program[i + 5]) + ")"; break;
      case FILTER_OP_AND: text += "AND(" + std::to_string((program[i + 4] << 8) | program[i + 5]) + ")"; break;
      case FILTER_OP_NOT: text += "NOT"; break;
      case FILTER_OP_ID: text += "ID"; break;
      case FILTER_OP_ERROR: text += std::string(1, char('a' + program[i + 4])); break;
      case FILTER_OP_LENGTH: text += "L"; break;
      default: text.append("?").append(std::to_string(op)); break;
    }
    i += 4 + length;
  }
  // If the lengths do not land exactly on the program's end, the records are misframed, and the
  // text says so.
  return i == program.size() ? text : text + " <bad framing>";
}

// An error node whose mask names it in the shape: 0 -> a, 1 -> b ...
CErrorFilterNode* N(UInt8 name) {
  auto* n = new CErrorFilterNode;
  n->SetData(name);
  return n;
}

using filtertest::Tree;

}  // namespace

// Each case builds a tree of error nodes and compares the compiled shape. A chain of and-nodes
// flattens into one AND whose count is the chain's length, while an or-node opens an OR of two
// operands.
TEST(FilterCompiler, TreeShapesCompileToTheirPrefixPrograms) {
  struct Case {
    const char* what;
    std::function<CFilterNode*()> build;
    const char* shape;
  } cases[] = {
      {"single node", [] { return N(0); }, "a"},
      {"inverted single node", [] { auto* n = N(0); n->SetInverted(true); return n; }, "NOT a"},
      {"AND chain of three",
       [] { auto* r = N(0); r->AddAndNode(N(1)); r->GetAndNode()->AddAndNode(N(2)); return r; },
       "AND(3) a b c"},
      {"and-node with an or-node",
       [] { auto* r = N(0); r->AddAndNode(N(1)); r->GetAndNode()->AddOrNode(N(2)); return r; },
       "AND(2) a OR(2) b c"},
      {"or-node with an and-node",
       [] { auto* r = N(0); r->AddOrNode(N(1)); r->GetOrNode()->AddAndNode(N(2)); return r; },
       "OR(2) a AND(2) b c"},
      {"or at the end of an AND chain",
       [] {
         // c's or-node makes "c OR d" the last AND operand, so a and b stay flat beside it: a AND
         // b AND (c OR d).
         auto* r = N(0);
         r->AddAndNode(N(1));
         r->GetAndNode()->AddAndNode(N(2));
         r->GetAndNode()->GetAndNode()->AddOrNode(N(3));
         return r;
       },
       "AND(3) a b OR(2) c d"},
      {"or-node that continues its chain",
       [] {
         // b carries both an or-node (c) and an and-node (d), and the and-continuation binds
         // tighter. The OR's first branch is "b AND d" and its second is c, giving a AND ((b AND
         // d) OR c).
         auto* r = N(0);
         r->AddAndNode(N(1));
         r->GetAndNode()->AddOrNode(N(2));
         r->GetAndNode()->AddAndNode(N(3));
         return r;
       },
       "AND(2) a OR(2) AND(2) b d c"},
      {"NOT negates only its own test",
       [] { auto* r = N(0); r->AddAndNode(N(1)); r->GetAndNode()->SetInverted(true); return r; },
       "AND(2) a NOT b"},
  };
  for (const Case& c : cases) {
    Tree tree(c.build());
    EXPECT_EQ(Shape(Program(tree.get())), c.shape) << c.what;
  }
}

// An empty filter compiles to one 6-byte record: op byte 0, a zero second byte, length 2, then the
// filter's ID high byte first. A null root compiles to nothing.
TEST(FilterCompiler, FiltersStartWithTheirIDAndEmptyConditionsWriteNothingMore) {
  CFilter filter;
  CByteStream out;
  FilterCompile(filter, out);
  const auto* p = static_cast<const UInt8*>(out.GetData());
  ASSERT_EQ(out.GetLength(), 6u);
  EXPECT_EQ(V(p, p + 6), (V{0, 0, 0, 2, UInt8(filter.GetID() >> 8), UInt8(filter.GetID())}));
  EXPECT_TRUE(Program(nullptr).empty());
}

TEST(FilterCompiler, KindsWriteTheirDocumentedOps) {
  {
    // The pattern is not case-sensitive, so "ABC" is stored in lower case. Length 10 is 2 for the
    // pattern length, 3 pattern bytes, two 16-bit offsets (here -1, so 0xFFFF each) and one
    // case-sensitive byte.
    Tree n(new CStringFilterNode);
    static_cast<CStringFilterNode&>(*n).SetData(reinterpret_cast<const UInt8*>("ABC"), 3, -1, -1, false);
    EXPECT_EQ(Program(n.get()), (V{9, 0, 0, 10, 0, 3, 'a', 'b', 'c', 0xFF, 0xFF, 0xFF, 0xFF, 0}));
  }
  {
    // Case folding leaves bytes above 0x7F alone; a case-sensitive pattern is kept.
    Tree n(new CStringFilterNode);
    const UInt8 pattern[] = {'Q', 0xC4, 'z'};
    // The offsets 2 and 9 are written as 16-bit big-endian 0,2 and 0,9; the trailing byte is the
    // case-sensitive flag.
    static_cast<CStringFilterNode&>(*n).SetData(pattern, 3, 2, 9, false);
    EXPECT_EQ(Program(n.get()), (V{9, 0, 0, 10, 0, 3, 'q', 0xC4, 'z', 0, 2, 0, 9, 0}));
    static_cast<CStringFilterNode&>(*n).SetData(pattern, 3, 2, 9, true);
    EXPECT_EQ(Program(n.get()), (V{9, 0, 0, 10, 0, 3, 'Q', 0xC4, 'z', 0, 2, 0, 9, 1}));
  }
  {
    // Length 14 is 2 + two 4-byte values + 2 + 1 + 1. The first argument 2 is written as 0,2, then
    // the value, the mask, 12 as 0,12 and the two single bytes.
    Tree n(new CValueFilterNode);
    static_cast<CValueFilterNode&>(*n).SetData(2, OVMValue{{0x12, 0x34, 0, 0}}, OVMValue{{0xFF, 0xFF, 0xFF, 0xFF}},
                                               12, 1, 1);
    EXPECT_EQ(Program(n.get()),
              (V{7, 0, 0, 14, 0, 2, 0x12, 0x34, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 12, 1, 1}));
  }
  {
    Tree n(new CLengthFilterNode);
    // A length node never given data still writes op 10 and a 4-byte operand from its defaults.
    EXPECT_EQ(Program(n.get()), (V{10, 0, 0, 4, 0, 64, 0x05, 0xEE}));
  }
  {
    Tree n(new CErrorFilterNode);
    static_cast<CErrorFilterNode&>(*n).SetData(0x36);
    // An error test is op 8 with its one mask byte as the operand.
    EXPECT_EQ(Program(n.get()), (V{8, 0, 0, 1, 0x36}));
  }
}

TEST(FilterCompiler, AddressDirectionsFollowTheAcceptFlags) {
  // The direction byte is 3 when both flags are set, 1 for the first alone, and 2 for the second
  // alone or for neither.
  const std::pair<std::pair<bool, bool>, UInt8> cases[] = {
      {{true, true}, 3}, {{true, false}, 1}, {{false, true}, 2}, {{false, false}, 2}};
  for (const auto& [accept, direction] : cases) {
    Tree n(new CAddressFilterNode);
    TMediaSpec spec{};
    spec.fClass = kMediaSpecClass_Address;
    spec.fType = kMediaSpecType_IPAddr;
    spec.fMask = 0xFF000000;
    spec.fData[0] = 10;
    static_cast<CAddressFilterNode&>(*n).SetData(spec, spec, accept.first, accept.second);
    const V p = Program(n.get());
    // 68 bytes are the 4-byte head plus a 64-byte operand; the spec's mask 0xFF000000 appears high
    // byte first at offsets 8 to 11.
    ASSERT_EQ(p.size(), 68u);
    EXPECT_EQ(p[0], FILTER_OP_ADDRESS);
    EXPECT_EQ(p[1], direction);
    EXPECT_EQ(V(p.begin() + 4, p.begin() + 12), (V{2, 21, 0, 0, 0xFF, 0, 0, 0}));  // stored big-endian
  }
}

TEST(FilterCompiler, APluginNodeWithoutItsPluginStillFillsItsOperandPlace) {
  // Only "Sniffle" is registered, as plugin 3.
  filtertest::FakePluginHost host;
  host.Add(3, "Sniffle", [](const CPacket&, short*) { return 0L; });
  Tree r(N(0));
  auto* missing = new CPluginFilterNode;
  missing->SetData("Gone");
  missing->SetInverted(true);
  r->AddAndNode(missing);
  auto* present = new CPluginFilterNode;
  present->SetData("Sniffle");
  r->GetAndNode()->AddAndNode(present);
  const V p = Program(r.get());
  // The missing plugin compiles to a length test, still under its NOT, so the AND keeps its three
  // operands. "?12" is the present plugin's op, which Shape has no name for.
  EXPECT_EQ(Shape(p), "AND(3) a NOT L ?12");
  // The plugin record's operand is the single byte 3, the ID the host registered it under.
  EXPECT_EQ(V(p.end() - 5, p.end()), (V{FILTER_OP_PLUGIN, 0, 0, 1, 3}));
}
