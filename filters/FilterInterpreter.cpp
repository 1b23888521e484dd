/*
 * Evaluates a compiled filter stream against one packet by recursive descent. Compare reads any
 * FILTER_OP_ID prefixes and then one operand: AND, OR and NOT recurse into their operands, and
 * Skip consumes the operands left unevaluated so that pc always ends past the whole operand. Leaf
 * ops go through Test to the pair, protocol, value, string, length, error and plug-in tests. Run
 * carries the per-call state shared by every recursion level, including the abort flag and the
 * caller's slice length.
 */
#include "filters/FilterInterpreter.h"

#include <cstring>

#include "filters/FilterOps.h"
#include "filters/IFilterPluginHost.h"
#include "filters/OVMValue.h"
#include "foundation/ByteStream.h"
#include "packets/CPacket.h"
#include "packets/MediaSpecUtil.h"
#include "packets/Tkyr.h"

namespace {

using FilterOps::FoldCase;
using FilterOps::Load16;
using FilterOps::LoadN;

// One decoded op; data points into the program itself, and length is the data size without the
// 4-byte header.
struct Op {
  UInt8 code;
  UInt8 flags;
  UInt16 length;
  const UInt8* data;
};

// Reads the op at pc when its header and data lie before end, and moves pc past it.
inline bool NextOp(const UInt8*& pc, const UInt8* end, Op& op) {
  // pc moves only on success. For example, with 6 bytes left and a length of 4, only 2 bytes
  // follow the header, so the op is rejected and pc stays put.
  if (end - pc < kFilterOpHeaderSize) {
    return false;
  }
  op.code = pc[0];
  op.flags = pc[1];
  op.length = Load16(pc + 2);
  op.data = pc + kFilterOpHeaderSize;
  if (end - op.data < op.length) {
    return false;
  }
  pc = op.data + op.length;
  return true;
}

// One evaluation's shared state; slice refers to the caller's sliceLength, so a plug-in test
// anywhere in the tree can lower it.
struct Run {
  const CPacket& packet;
  CPluginClient* client;
  UInt16& slice;
  const UInt8* end;
  // Set when the program nests too deeply: the whole evaluation answers no match.
  bool aborted = false;
};

// The packet's own accessors fill their caches, so they are not const; the cache is the
// only thing they change.
inline CPacket& Mutable(const CPacket& packet) { return const_cast<CPacket&>(packet); }

// Copies the TMediaSpec part of the stored value, then converts it from network to host order.
inline void DecodeSpec(const UInt8* stored, CMediaSpec& out) {
  std::memcpy(static_cast<TMediaSpec*>(&out), stored, sizeof(TMediaSpec));
  UMediaSpecUtils::NetworkToHostMediaSpec(out);
}

inline bool IsHardware(UInt8 type) {
  return type == kMediaSpecType_EthernetAddr || type == kMediaSpecType_TokenRingAddr;
}

// The source or destination address of the packet of the kind the media value type names: a
// hardware address always counts as present, a network address only when the packet has
// one.
bool FetchAddress(const CPacket& packet, bool source, UInt8 specType, CMediaSpec& out) {
  // Cleared first, so a hardware address the packet lacks compares as a cleared spec rather than
  // stale data.
  out.Clear();
  CPacket& p = Mutable(packet);
  if (IsHardware(specType)) {
    source ? p.GetSrcPhysical(out) : p.GetDestPhysical(out);
    return true;
  }
  return source ? p.GetSrcLogical(out) : p.GetDestLogical(out);
}

// Ignores the spec type; the signature matches FetchAddress so PairTest can take either as a
// Fetcher.
bool FetchPort(const CPacket& packet, bool source, UInt8, CMediaSpec& out) {
  out.Clear();
  CPacket& p = Mutable(packet);
  return source ? p.GetSrcPort(out) : p.GetDestPort(out);
}

using Fetcher = bool (*)(const CPacket&, bool source, UInt8 specType, CMediaSpec& out);

// An absent value never matches, whatever the spec's mask.
inline bool Matches(const CMediaSpec& spec, bool present, const CMediaSpec& value) {
  return present && spec.CompareWithMask(value);
}

// spec1 is matched against one direction and spec2 against the other. A spec2 with mask 0 means
// any value, and its fetch is skipped. A direction flag other than the three known ones never
// matches.
bool PairTest(const CPacket& packet, const Op& op, Fetcher fetch) {
  if (op.length < 2 * kFilterSpecSize) {
    return false;
  }
  CMediaSpec spec1;
  CMediaSpec spec2;
  DecodeSpec(op.data, spec1);
  DecodeSpec(op.data + kFilterSpecSize, spec2);
  const bool anySecond = spec2.fMask == 0;
  CMediaSpec a;
  CMediaSpec b;
  switch (op.flags) {
    case kFilterDirection_1to2: {
      if (!Matches(spec1, fetch(packet, true, spec1.fType, a), a)) return false;
      return anySecond || Matches(spec2, fetch(packet, false, spec2.fType, b), b);
    }
    case kFilterDirection_2to1: {
      if (!Matches(spec1, fetch(packet, false, spec1.fType, a), a)) return false;
      return anySecond || Matches(spec2, fetch(packet, true, spec2.fType, b), b);
    }
    case kFilterDirection_Both: {
      const bool sourcePresent = fetch(packet, true, spec1.fType, a);
      if (Matches(spec1, sourcePresent, a)) {
        // Decided by the first direction alone; the reverse is not tried.
        return anySecond || Matches(spec2, fetch(packet, false, spec2.fType, b), b);
      }
      // Reverse direction: spec2 must hold for the source value, reusing the one fetched with
      // spec1's type, and then spec1 must hold for the destination.
      if (!anySecond && !Matches(spec2, sourcePresent, a)) return false;
      return Matches(spec1, fetch(packet, false, spec1.fType, b), b);
    }
    default:
      return false;
  }
}

bool ProtocolTest(const CPacket& packet, const Op& op) {
  if (op.length < kFilterSpecSize) {
    return false;
  }
  CMediaSpec spec;
  DecodeSpec(op.data, spec);
  // A tierkey spec matches by protocol ID rather than by raw bytes. wanted is copied from fData as
  // it lies after DecodeSpec, with no further byte swap.
  if (spec.fClass == kMediaSpecClass_Protocol && spec.fType == kMediaSpecType_Tierkey) {
    const UInt16 id = packet.GetTierkey();
    // IDs of 10 or less never match, whatever ID is wanted.
    if (id <= 10) {
      return false;
    }
    UInt16 wanted = 0;
    std::memcpy(&wanted, spec.fData, sizeof wanted);
    return id == wanted || UTierkeyUtils::IsDescendentOf(id, wanted);
  }
  CMediaSpec raw;
  raw.Clear();
  // Any other protocol spec is compared under its mask with the packet's raw protocol, which
  // starts cleared when the packet has none.
  Mutable(packet).GetRawProtocol(raw);
  return spec.CompareWithMask(raw);
}

bool PluginTest(Run& run, const Op& op) {
  return DoPluginTest(run.packet, run.client, run.slice, op.data, op.length);
}

// pc has already moved past the op in NextOp. The value and string tests get a local copy of the
// data pointer, so their own advancing does not reach the caller.
bool Test(Run& run, const Op& op) {
  const CPacket& packet = run.packet;
  switch (op.code) {
    case FILTER_OP_ADDRESS:
      return PairTest(packet, op, FetchAddress);
    case FILTER_OP_PORT:
      return PairTest(packet, op, FetchPort);
    case FILTER_OP_PROTOCOL:
      return ProtocolTest(packet, op);
    case FILTER_OP_VALUE: {
      const UInt8* p = op.data;
      return DoCompareBytes(packet, p, op.data + op.length);
    }
    case FILTER_OP_ERROR:
      // Matches when any bit of the first data byte is also set in the packet's flags.
      return op.length >= 1 && (op.data[0] & packet.GetFlags()) != 0;
    case FILTER_OP_STRING: {
      const UInt8* p = op.data;
      return DoStringCompare(packet, p, op.data + op.length);
    }
    case FILTER_OP_LENGTH: {
      // Inclusive range: with minimum 64 and maximum 128, a 64-byte packet matches and a 129-byte
      // one does not.
      if (op.length < 4) return false;
      const UInt16 length = packet.GetPacketLength();
      return Load16(op.data) <= length && length <= Load16(op.data + 2);
    }
    case FILTER_OP_PLUGIN:
      return PluginTest(run, op);
    default:
      // Opcodes without a test (FILTER_OP_MAC, 13-254) are stepped over and never match.
      return false;
  }
}

// count is in operands, not ops. ID and NOT add one because each needs a following operand, and
// AND/OR skip their own operands recursively. For example, Skip(1) over NOT AND(2) A B raises
// count to 2 at NOT, drops it to 1, consumes A and B inside AND's call, and ends at 0. HALT falls
// under default and counts as one operand.
void Skip(UInt32 count, const UInt8*& pc, const UInt8* end, UInt32 depth) {
  if (depth > kFilterMaxNesting) {
    pc = end;
    return;
  }
  // Every pass consumes at least a header, so the loop ends with the program.
  while (count > 0) {
    Op op;
    if (!NextOp(pc, end, op)) {
      pc = end;
      return;
    }
    switch (op.code) {
      case FILTER_OP_ID:
      case FILTER_OP_NOT:
        ++count;
        break;
      case FILTER_OP_AND:
      case FILTER_OP_OR:
        if (op.length >= 2) {
          Skip(Load16(op.data), pc, end, depth + 1);
        }
        break;
      default:
        break;
    }
    --count;
  }
}

// Once aborted is set, every level returns no match and leaves pc at the end. The abort therefore
// reaches the top without any further tests.
FILTER_ID Compare(Run& run, const UInt8*& pc, UInt32 depth) {
  if (depth > kFilterMaxNesting) {
    run.aborted = true;
  }
  if (run.aborted) {
    pc = run.end;
    return kFilterID_NoMatch;
  }
  // Stays kFilterID_Invalid unless an ID prefix precedes the operand.
  FILTER_ID resultID = kFilterID_Invalid;
  for (;;) {
    // The end of the program and HALT both mean no match; pc is not moved past a halt.
    if (pc >= run.end || *pc == FILTER_OP_HALT) {
      return kFilterID_NoMatch;
    }
    Op op;
    if (!NextOp(pc, run.end, op)) {
      pc = run.end;
      return kFilterID_NoMatch;
    }
    switch (op.code) {
      // With several prefixes the last one wins; an ID op with fewer than 2 data bytes is ignored.
      case FILTER_OP_ID:
        if (op.length >= 2) {
          resultID = Load16(op.data);
        }
        continue;
      // The first matching operand decides. The remaining n - i - 1 operands are skipped, so with
      // OR(3) matching on the second, one is skipped. The child's ID wins if it named one,
      // otherwise this level's. OR(0) never matches.
      case FILTER_OP_OR: {
        if (op.length < 2) return kFilterID_NoMatch;
        const UInt16 n = Load16(op.data);
        for (UInt32 i = 0; i < n; ++i) {
          const FILTER_ID r = Compare(run, pc, depth + 1);
          if (run.aborted) {
            return kFilterID_NoMatch;
          }
          if (r != kFilterID_NoMatch) {
            Skip(n - i - 1, pc, run.end, depth + 1);
            return r == kFilterID_Invalid ? resultID : r;
          }
        }
        return kFilterID_NoMatch;
      }
      // Stops at the first failing operand and skips the rest: AND(3) failing on the first gives i
      // = 1 and skips 2. When all match, r comes from the last operand. AND(0) leaves r invalid
      // and so answers resultID.
      case FILTER_OP_AND: {
        if (op.length < 2) return kFilterID_NoMatch;
        const UInt16 n = Load16(op.data);
        FILTER_ID r = kFilterID_Invalid;
        UInt32 i = 0;
        while (i < n && r != kFilterID_NoMatch) {
          r = Compare(run, pc, depth + 1);
          ++i;
        }
        if (run.aborted) {
          return kFilterID_NoMatch;
        }
        if (i < n) {
          Skip(n - i, pc, run.end, depth + 1);
        }
        return r == kFilterID_Invalid ? resultID : r;
      }
      case FILTER_OP_NOT: {
        const FILTER_ID r = Compare(run, pc, depth + 1);
        // Matches with this level's ID only when the operand fails; a matching operand's ID is
        // discarded.
        return r == kFilterID_NoMatch && !run.aborted ? resultID : kFilterID_NoMatch;
      }
      default:
        // Every other opcode is a leaf test answering with this level's ID.
        return Test(run, op) ? resultID : kFilterID_NoMatch;
    }
  }
}

}  // namespace

FILTER_ID FilterCompare(const CPacket& packet, CPluginClient* client, UInt16& sliceLength,
                        const UInt8*& pc, const UInt8* end) {
  // Returns before reading anything, so pc is not moved on these failures.
  if (pc == nullptr || end == nullptr || !packet.IsValid()) {
    return kFilterID_NoMatch;
  }
  Run run{packet, client, sliceLength, end, false};
  return Compare(run, pc, 0);
}

FILTER_ID FilterCompare(const CPacket& packet, CPluginClient* client, UInt16& sliceLength,
                        const CByteStream& program) {
  const auto* start = static_cast<const UInt8*>(program.GetData());
  if (start == nullptr || program.GetLength() == 0) {
    return kFilterID_NoMatch;
  }
  const UInt8* pc = start;
  // pc is local, so the caller does not learn where evaluation stopped.
  return FilterCompare(packet, client, sliceLength, pc, start + program.GetLength());
}

void SkipOps(UInt16 count, const UInt8*& pc, const UInt8* end) {
  if (pc == nullptr || end == nullptr) {
    return;
  }
  Skip(count, pc, end, 0);
}

// Data layout: u16 size at 0, value cell at 2, mask cell at 6, u16 offset at 10, op at 12, flags
// at 13. pc moves past all 14 bytes before any check, so a failing test still consumes its data.
bool DoCompareBytes(const CPacket& packet, const UInt8*& pc, const UInt8* end) {
  if (end - pc < kFilterValueDataSize) {
    pc = end;
    return false;
  }
  const UInt8* d = pc;
  pc += kFilterValueDataSize;
  const UInt16 size = Load16(d);
  const UInt8* valueCell = d + 2;
  const UInt8* maskCell = d + 6;
  UInt32 offset = Load16(d + 10);
  const UInt8 op = d[12];
  const UInt8 flags = d[13];

  UInt16 physLength = 0;
  const UInt8* phys = packet.GetPhysicalLayer(&physLength);
  if (phys == nullptr) {
    return false;
  }
  // Token Ring: offsets behind the addresses move past the routing information field,
  // whose length is in byte 14.
  if (packet.GetMediaType() == kMediaType_TokenRing && packet.TestFlag(kPacketFlag_RouteInfo) &&
      offset >= 14 && packet.GetActualLength() >= 15 && physLength >= 15) {
    // For example, offset 20 with byte 14 equal to 0x86 adds 0x06, giving offset 26.
    offset += phys[14] & 0x1F;
  }
  if (size != 1 && size != 2 && size != 4) {
    return false;
  }
  // The whole cell must lie in the physical layer: size 4 at offset 60 needs 64 bytes, so a
  // 62-byte layer fails.
  if (offset + size > physLength) {
    return false;
  }
  // Value and mask cells are always big-endian; flags bit 0 picks the packet bytes' order and bit
  // 1 signedness. Both sides are masked before CompareValue, which treats unknown op codes as a
  // match.
  const UInt32 m = LoadN(maskCell, size, true);
  const UInt32 p = LoadN(phys + offset, size, (flags & 0x01) != 0) & m;
  const UInt32 w = LoadN(valueCell, size, true) & m;
  return FilterOps::CompareValue(op, p, w, size, (flags & 0x02) != 0);
}

bool DoStringCompare(const CPacket& packet, const UInt8*& pc, const UInt8* end) {
  if (end - pc < 2) {
    pc = end;
    return false;
  }
  const UInt16 n = Load16(pc);
  // Layout: u16 n, n pattern bytes, i16 start, i16 stop, u8 case flag, 7 + n bytes in all. With n
  // = 3 it needs 10 bytes, and the case flag sits at offset 9.
  if (end - pc < 7 + long(n)) {
    pc = end;
    return false;
  }
  const UInt8* pattern = pc + 2;
  const SInt16 start = SInt16(Load16(pattern + n));
  const SInt16 stop = SInt16(Load16(pattern + n + 2));
  const bool caseSensitive = pattern[n + 4] != 0;
  pc += 7 + n;
  return StringMatches(packet, pattern, n, start, stop, caseSensitive);
}

bool StringMatches(const CPacket& packet, const UInt8* pattern, UInt16 n, SInt16 from, SInt16 to,
                   bool caseSensitive) {
  const UInt8* data = packet.GetPacketData();
  const int length = packet.GetActualLength();
  if (data == nullptr || n == 0) {
    return false;
  }
  // A negative start means 0, and a stop of 0 or less or past the packet means its length.
  int start = from < 0 ? 0 : from;
  int stop = to <= 0 || to > length ? length : to;
  if (packet.GetMediaType() == kMediaType_TokenRing && packet.TestFlag(kPacketFlag_RouteInfo) &&
      length >= 15) {
    // Bounds at or past byte 14 shift by the routing field's length, and stop is clamped back to
    // the packet.
    const int routing = data[14] & 0x1F;
    if (start >= 14) {
      start += routing;
    }
    if (stop >= 14) {
      stop += routing;
      if (stop > length) {
        stop = length;
      }
    }
  }
  if (start + int(n) > length) {
    return false;
  }
  // The last place the pattern may start.
  const int last = stop - int(n);
  if (caseSensitive) {
    const UInt8 first = pattern[0];
    for (int i = start; i <= last; ++i) {
      if (data[i] != first) {
        // Short windows are looked at byte by byte; long ones searched for the first byte.
        if (last - i < 32) {
          continue;
        }
        // Searches the last - i bytes after i, so no hit lies beyond last. The hit becomes i, and
        // memcmp below checks it.
        const void* hit = std::memchr(data + i + 1, first, std::size_t(last - i));
        if (hit == nullptr) {
          return false;
        }
        i = int(static_cast<const UInt8*>(hit) - data);
      }
      if (std::memcmp(data + i, pattern, n) == 0) {
        return true;
      }
    }
    return false;
  }
  for (int i = start; i <= last; ++i) {
    int k = 0;
    // Only the packet byte is folded; pattern bytes are compared as stored.
    while (k < int(n) && FoldCase(data[i + k]) == pattern[k]) {
      ++k;
    }
    if (k == int(n)) {
      return true;
    }
  }
  return false;
}

bool DoPluginTest(const CPacket& packet, CPluginClient* client, UInt16& sliceLength,
                  const UInt8* data, UInt16 length) {
  // data[0] is the plug-in index. No host, an unknown plug-in or a nonzero answer from Filter all
  // mean no match.
  if (length < 1) {
    return false;
  }
  IFilterPluginHost* host = IFilterPluginHost::GetCurrent();
  if (host == nullptr) {
    return false;
  }
  IPlugin* plugin = host->GetPlugin(data[0]);
  if (plugin == nullptr) {
    return false;
  }
  short slice = 0;
  if (host->Filter(plugin, client, packet, &slice) != 0) {
    return false;
  }
  // 0 means the whole packet, which may raise the slice. A positive answer only lowers it: with
  // sliceLength 128, an answer of 64 gives 64, while 200 leaves 128.
  if (slice == 0) {
    sliceLength = packet.GetActualLength();
  } else if (slice > 0 && int(slice) < int(sliceLength)) {
    // A negative answer is no length at all and leaves the slice alone.
    sliceLength = UInt16(slice);
  }
  return true;
}
