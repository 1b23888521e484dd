/*
 * Turns a filter's node tree into a flat byte program. Each op is a 4-byte header (opcode, flags,
 * big-endian 16-bit length) followed by its data. Each node links to a next and-node and a next
 * or-node. InternalFilterCompile walks the tree depth first, writing OR and AND headers that carry
 * operand counts, a NOT header for an inverted node, the node's test, then its and-chain, then its
 * or-chain. WriteTest writes one test op in every case, using a never-matching length test when no
 * real test can be made, so the counts stay matched.
 */
#include "filters/FilterCompiler.h"

#include <string>

#include <log4cpp/Category.hh>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPluginFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "filters/FilterOps.h"
#include "filters/FilterStreamIO.h"
#include "filters/IFilterPluginHost.h"
#include "foundation/ByteStream.h"

namespace {

// Category for warnings about plug-in names that cannot be resolved.
log4cpp::Category& gFilterCompilerLog = log4cpp::Category::getInstance("FilterCompiler");

using namespace FilterStreamIO;

void WriteOpHeader(CByteStream& out, UInt8 opcode, UInt8 flags, UInt16 length) {
  // A length of 64 gives the last two bytes 0x00 and 0x40.
  const UInt8 header[4] = {opcode, flags, UInt8(length >> 8), UInt8(length)};
  out.WriteBytes(header, 4);
}

UInt8 Direction(bool accept1to2, bool accept2to1) {
  // Both flags give Both; otherwise accept1to2 alone decides.
  if (accept1to2 && accept2to1) {
    return kFilterDirection_Both;
  }
  return accept1to2 ? kFilterDirection_1to2 : kFilterDirection_2to1;
}

using FilterOps::FoldCase;

// A length test no packet passes (minimum above maximum): it stands in for a plug-in
// test that cannot be made, so that the operand counts around it stay right.
void WriteNeverMatching(CByteStream& out) {
  WriteOpHeader(out, FILTER_OP_LENGTH, 0, 4);
  WriteU16(out, 1);
  WriteU16(out, 0);
}

void WriteTest(const CFilterNode& node, CByteStream& out) {
  switch (node.GetType()) {
    case CFilterNode::kNodeType_Address: {
      const auto& n = static_cast<const CAddressFilterNode&>(node);
      // Header lengths are fixed per kind: 64 for the two values that follow, and 32 for the
      // single value in the protocol case.
      WriteOpHeader(out, FILTER_OP_ADDRESS, Direction(n.GetAccept1to2(), n.GetAccept2to1()), 64);
      WriteSpec(out, n.GetFirstSpec());
      WriteSpec(out, n.GetSecondSpec());
      break;
    }
    case CFilterNode::kNodeType_Protocol: {
      const auto& n = static_cast<const CProtocolFilterNode&>(node);
      WriteOpHeader(out, FILTER_OP_PROTOCOL, 0, 32);
      WriteSpec(out, n.GetSpec());
      break;
    }
    case CFilterNode::kNodeType_Port: {
      const auto& n = static_cast<const CPortFilterNode&>(node);
      WriteOpHeader(out, FILTER_OP_PORT, Direction(n.GetAccept1to2(), n.GetAccept2to1()), 64);
      WriteSpec(out, n.GetFirstSpec());
      WriteSpec(out, n.GetSecondSpec());
      break;
    }
    case CFilterNode::kNodeType_Value: {
      const auto& n = static_cast<const CValueFilterNode&>(node);
      WriteOpHeader(out, FILTER_OP_VALUE, 0, kFilterValueDataSize);
      WriteU16(out, n.GetSize());
      out.WriteBytes(n.GetValue().fBytes, 4);
      out.WriteBytes(n.GetMask().fBytes, 4);
      WriteU16(out, n.GetOffset());
      WriteU8(out, n.GetOperator());
      WriteU8(out, n.GetFlags());
      break;
    }
    case CFilterNode::kNodeType_Error: {
      const auto& n = static_cast<const CErrorFilterNode&>(node);
      WriteOpHeader(out, FILTER_OP_ERROR, 0, 1);
      WriteU8(out, n.GetMask());
      break;
    }
    case CFilterNode::kNodeType_String: {
      const auto& n = static_cast<const CStringFilterNode&>(node);
      const SInt16 length = n.GetPattern() != nullptr && n.GetPatternLength() > 0 ? n.GetPatternLength() : 0;
      // The extra 7 bytes are the 2-byte count, the two 2-byte offsets and the case byte, so a
      // 5-byte pattern gives length 12.
      WriteOpHeader(out, FILTER_OP_STRING, 0, UInt16(length + 7));
      WriteU16(out, UInt16(length));
      for (SInt16 i = 0; i < length; ++i) {
        const UInt8 c = n.GetPattern()[i];
        // Case-insensitive patterns are folded byte by byte here. The case byte written below
        // still records the setting.
        WriteU8(out, n.IsCaseSensitive() ? c : FoldCase(c));
      }
      WriteU16(out, UInt16(n.GetStart()));
      WriteU16(out, UInt16(n.GetEnd()));
      WriteU8(out, n.IsCaseSensitive() ? 1 : 0);
      break;
    }
    case CFilterNode::kNodeType_Length: {
      const auto& n = static_cast<const CLengthFilterNode&>(node);
      WriteOpHeader(out, FILTER_OP_LENGTH, 0, 4);
      WriteU16(out, n.GetMinimum());
      WriteU16(out, n.GetMaximum());
      break;
    }
    case CFilterNode::kNodeType_Plugin: {
      const auto& n = static_cast<const CPluginFilterNode&>(node);
      IFilterPluginHost* host = IFilterPluginHost::GetCurrent();
      UInt16 id = 0;
      const char* name = n.GetPluginName();
      // The index must fit the single byte written. A missing host or name, an unknown name, or an
      // index above 255 gives a warning and the never-matching test.
      if (host != nullptr && name != nullptr && host->GetPluginIndex(name, id) && id <= 0xFF) {
        WriteOpHeader(out, FILTER_OP_PLUGIN, 0, 1);
        WriteU8(out, UInt8(id));
      } else {
        gFilterCompilerLog.warn(std::string("plug-in filter \"") + (name != nullptr ? name : "") +
                                "\": no loaded plug-in of that name (with an ID below 256); the test "
                                "never matches");
        WriteNeverMatching(out);
      }
      break;
    }
    default:
      // No test for an unknown kind; keep the operand counts right.
      WriteNeverMatching(out);
      break;
  }
}

// Counts the node and every node after it along or-links, capped at 0xFFFF. A or B or C gives 3.
UInt16 CountOrChain(const CFilterNode* node) {
  UInt32 count = 0;
  for (; node != nullptr; node = node->GetOrNode()) {
    ++count;
  }
  return UInt16(count > 0xFFFF ? 0xFFFF : count);
}

// The node and its and-nodes up to and including the first that opens an OR group.
UInt16 CountAndGroup(const CFilterNode* node) {
  // Starts at 1 for the node itself. The loop stops after counting the first and-node that has an
  // or-chain, because that node's OR op is one operand and the rest of its and-chain belongs to
  // that OR branch.
  UInt32 count = 1;
  for (const CFilterNode* n = node->GetAndNode(); n != nullptr; n = n->GetAndNode()) {
    ++count;
    if (n->GetOrNode() != nullptr) {
      break;
    }
  }
  return UInt16(count > 0xFFFF ? 0xFFFF : count);
}

}  // namespace

// inAnd and inOr say whether the node is already an operand of an enclosing AND or OR. With A and
// B and C, where C or D, this writes AND 3, A, B, OR 2, C, D. B writes no header because it is
// inside the AND. C opens an OR because it is not inside one. C also opens an AND only if it has
// an and-chain of its own, which its or-chain forces even inside an AND.
void InternalFilterCompile(CFilterNode* node, CByteStream& out, bool inAnd, bool inOr) {
  if (node == nullptr) {
    return;
  }
  if (!inOr && node->GetOrNode() != nullptr) {
    WriteOpHeader(out, FILTER_OP_OR, 0, 2);
    WriteU16(out, CountOrChain(node));
  }
  if ((!inAnd || node->GetOrNode() != nullptr) && node->GetAndNode() != nullptr) {
    WriteOpHeader(out, FILTER_OP_AND, 0, 2);
    WriteU16(out, CountAndGroup(node));
  }
  // NOT comes after any OR and AND headers and directly before this node's test.
  if (node->GetInverted()) {
    WriteOpHeader(out, FILTER_OP_NOT, 0, 0);
  }
  WriteTest(*node, out);
  // The and-chain goes before the or-chain, matching the order the counts above assume.
  InternalFilterCompile(node->GetAndNode(), out, true, false);
  InternalFilterCompile(node->GetOrNode(), out, false, true);
}

void FilterCompile(const CFilter& filter, CByteStream& out) {
  // The filter's ID op comes before the tree's ops.
  WriteOpHeader(out, FILTER_OP_ID, 0, 2);
  WriteU16(out, filter.GetID());
  FilterCompile(filter.GetRootNode(), out);
}

// The root starts outside any group, so it may open both an OR and an AND.
void FilterCompile(CFilterNode* root, CByteStream& out) { InternalFilterCompile(root, out, false, false); }

const char* FilterOpName(UInt8 opcode) {
  static const char* const kNames[] = {
      "FILTER_OP_ID",     "FILTER_OP_OR",     "FILTER_OP_AND",      "FILTER_OP_NOT",
      "FILTER_OP_ADDRESS", "FILTER_OP_PROTOCOL", "FILTER_OP_PORT",  "FILTER_OP_VALUE",
      "FILTER_OP_ERROR",  "FILTER_OP_STRING", "FILTER_OP_LENGTH",   "FILTER_OP_MAC",
      "FILTER_OP_PLUGIN",
  };
  // The names are indexed by opcode value, so the table must follow the opcode numbering. HALT is
  // handled separately, and any other opcode gives null.
  if (opcode < sizeof kNames / sizeof kNames[0]) {
    return kNames[opcode];
  }
  return opcode == FILTER_OP_HALT ? "FILTER_OP_HALT" : nullptr;
}
