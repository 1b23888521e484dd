#include "filters/FilterProgram.h"

#include <cstring>

#include "filters/FilterInterpreter.h"
#include "filters/FilterOps.h"
#include "packets/CPacket.h"
#include "packets/MediaSpecUtil.h"
#include "packets/Tkyr.h"

namespace {

using FilterOps::Load16;
using FilterOps::LoadN;

inline void DecodeSpec(const UInt8* stored, CMediaSpec& out) {
  std::memcpy(static_cast<TMediaSpec*>(&out), stored, sizeof(TMediaSpec));
  UMediaSpecUtils::NetworkToHostMediaSpec(out);
}

inline UInt32 Load32(const UInt8* p) {
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}

// CMediaSpec::CompareWithMask, with IP addresses and ports worked out in place.
inline bool SpecMatches(const CMediaSpec& spec, const CMediaSpec& value) {
  if (spec.fClass != value.fClass || spec.fType != value.fType) {
    return false;
  }
  const UInt32 both = spec.fMask & value.fMask;
  switch (spec.fType) {
    case kMediaSpecType_IPAddr:
      return ((Load32(spec.fData) ^ Load32(value.fData)) & both) == 0;
    case kMediaSpecType_IPPort:
      return ((both & 0x80000000u) == 0 || spec.fData[0] == value.fData[0]) &&
             ((both & 0x40000000u) == 0 || spec.fData[1] == value.fData[1]);
    default:
      return spec.CompareWithMask(value);
  }
}

inline bool IsHardware(UInt8 type) {
  return type == kMediaSpecType_EthernetAddr || type == kMediaSpecType_TokenRingAddr;
}

// The packet values the tests compare, in the order of their bits in Facts::have.
enum PacketValue : UInt8 {
  kSrcPhysical,
  kDestPhysical,
  kSrcLogical,
  kDestLogical,
  kSrcPort,
  kDestPort,
  kRawProtocol,
  kPacketValueCount,
};

}  // namespace

struct FilterProgram::Test {
  enum class Kind : UInt8 { kAddress, kPort, kTierkey, kRawProtocol, kValue, kError, kString, kLength, kPlugin };
  Kind kind;
  UInt8 direction = 0;
  bool anySecond = false;
  CMediaSpec spec1;
  CMediaSpec spec2;
  // Tierkey: the protocol ID. Length: minimum and maximum. Error: the mask in a.
  UInt16 a = 0;
  UInt16 b = 0;
  // Value test.
  UInt16 size = 0;
  UInt32 offset = 0;
  UInt32 mask = 0;
  UInt32 wanted = 0;  // the value under the mask
  UInt8 op = 0;
  bool bigEndian = false;
  bool isSigned = false;
  // String test: the pattern within mBytes, its length, where to look, and whether case
  // counts. Plug-in test: the op's data within mBytes.
  UInt32 dataAt = 0;
  UInt16 dataLength = 0;
  SInt16 start = 0;
  SInt16 stop = 0;
  bool caseSensitive = false;
};

// What one run has learnt of its packet; every value is fetched on first use.
struct FilterProgram::Facts {
  Facts(const CPacket& p, CPluginClient* c, UInt16& s) : packet(p), client(c), slice(s) {}

  // The value and whether the packet has one; an absent value reads as cleared.
  const CMediaSpec& Value(PacketValue which, bool& present) {
    const UInt32 bit = 1u << which;
    if ((have & bit) == 0) {
      have |= bit;
      CMediaSpec& out = values[which];
      out.Clear();
      // The packet's accessors fill its own cache, which is all they change.
      CPacket& p = const_cast<CPacket&>(packet);
      switch (which) {
        case kSrcPhysical: found[which] = p.GetSrcPhysical(out); break;
        case kDestPhysical: found[which] = p.GetDestPhysical(out); break;
        case kSrcLogical: found[which] = p.GetSrcLogical(out); break;
        case kDestLogical: found[which] = p.GetDestLogical(out); break;
        case kSrcPort: found[which] = p.GetSrcPort(out); break;
        case kDestPort: found[which] = p.GetDestPort(out); break;
        default: found[which] = p.GetRawProtocol(out); break;
      }
    }
    present = found[which];
    return values[which];
  }

  const UInt8* Physical(UInt16& length) {
    if (!havePhysical) {
      havePhysical = true;
      physical = packet.GetPhysicalLayer(&physicalLength);
    }
    length = physicalLength;
    return physical;
  }

  const CPacket& packet;
  CPluginClient* client;
  UInt16& slice;
  UInt32 have = 0;
  bool havePhysical = false;
  const UInt8* physical = nullptr;
  UInt16 physicalLength = 0;
  bool found[kPacketValueCount] = {};
  CMediaSpec values[kPacketValueCount];
};

// Reads the stream as the interpreter walks it, one operand at a time.
class FilterProgram::Parser {
 public:
  Parser(FilterProgram& program, const UInt8* start, const UInt8* end)
      : mProgram(program), mStart(start), mEnd(end),
        mNodeLimit(4 * std::size_t(end - start) + 16) {}

  // Appends the operand at pc (with the ID prefixes before it) and moves pc as the
  // interpreter does; false when the stream cannot be prepared.
  bool Operand(const UInt8*& pc, UInt32 depth) {
    if (depth > kFilterMaxNesting || mProgram.mNodes.size() >= mNodeLimit) {
      return false;
    }
    FILTER_ID id = kFilterID_Invalid;
    for (;;) {
      if (pc >= mEnd) {
        AddNode(Kind::kNever, id);
        return true;
      }
      if (*pc == FILTER_OP_HALT) {
        // The interpreter stops here without moving on, but steps over the halt when it
        // skips operands: the two agree only when nothing follows the halt.
        if (mEnd - pc != kFilterOpHeaderSize || Load16(pc + 2) != 0) {
          return false;
        }
        AddNode(Kind::kNever, id);
        return true;
      }
      if (mEnd - pc < kFilterOpHeaderSize) {
        pc = mEnd;
        AddNode(Kind::kNever, id);
        return true;
      }
      const UInt8 code = pc[0];
      const UInt8 flags = pc[1];
      const UInt16 length = Load16(pc + 2);
      const UInt8* data = pc + kFilterOpHeaderSize;
      if (mEnd - data < length) {
        pc = mEnd;
        AddNode(Kind::kNever, id);
        return true;
      }
      pc = data + length;
      switch (code) {
        case FILTER_OP_ID:
          if (length >= 2) {
            id = Load16(data);
          }
          continue;
        case FILTER_OP_OR:
        case FILTER_OP_AND: {
          if (length < 2) {
            return false;
          }
          const UInt32 node = AddNode(code == FILTER_OP_OR ? Kind::kOr : Kind::kAnd, id);
          const UInt16 count = Load16(data);
          mProgram.mNodes[node].count = count;
          for (UInt32 i = 0; i < count; ++i) {
            if (!Operand(pc, depth + 1)) {
              return false;
            }
          }
          mProgram.mNodes[node].next = UInt32(mProgram.mNodes.size());
          return true;
        }
        case FILTER_OP_NOT: {
          const UInt32 node = AddNode(Kind::kNot, id);
          if (!Operand(pc, depth + 1)) {
            return false;
          }
          mProgram.mNodes[node].next = UInt32(mProgram.mNodes.size());
          return true;
        }
        default:
          AddTest(code, flags, data, length, id);
          return true;
      }
    }
  }

 private:
  UInt32 AddNode(Kind kind, FILTER_ID id) {
    const UInt32 index = UInt32(mProgram.mNodes.size());
    mProgram.mNodes.push_back(Node{kind, id, 0, index + 1, 0});
    return index;
  }

  // A test node, or a node that never matches for an op whose data are too short for
  // its test or an opcode without a test.
  void AddTest(UInt8 code, UInt8 flags, const UInt8* data, UInt16 length, FILTER_ID id) {
    Test test{};
    bool valid = false;
    switch (code) {
      case FILTER_OP_ADDRESS:
      case FILTER_OP_PORT:
        if (length >= 2 * kFilterSpecSize && flags >= kFilterDirection_1to2 &&
            flags <= kFilterDirection_Both) {
          test.kind = code == FILTER_OP_ADDRESS ? Test::Kind::kAddress : Test::Kind::kPort;
          test.direction = flags;
          DecodeSpec(data, test.spec1);
          DecodeSpec(data + kFilterSpecSize, test.spec2);
          test.anySecond = test.spec2.fMask == 0;
          valid = true;
        }
        break;
      case FILTER_OP_PROTOCOL:
        if (length >= kFilterSpecSize) {
          DecodeSpec(data, test.spec1);
          if (test.spec1.fClass == kMediaSpecClass_Protocol &&
              test.spec1.fType == kMediaSpecType_Tierkey) {
            test.kind = Test::Kind::kTierkey;
            std::memcpy(&test.a, test.spec1.fData, sizeof test.a);
          } else {
            test.kind = Test::Kind::kRawProtocol;
          }
          valid = true;
        }
        break;
      case FILTER_OP_VALUE:
        if (length >= kFilterValueDataSize) {
          const UInt16 size = Load16(data);
          if (size == 1 || size == 2 || size == 4) {
            test.kind = Test::Kind::kValue;
            test.size = size;
            test.mask = LoadN(data + 6, size, true);
            test.wanted = LoadN(data + 2, size, true) & test.mask;
            test.offset = Load16(data + 10);
            test.op = data[12];
            test.bigEndian = (data[13] & 0x01) != 0;
            test.isSigned = (data[13] & 0x02) != 0;
            valid = true;
          }
        }
        break;
      case FILTER_OP_ERROR:
        if (length >= 1) {
          test.kind = Test::Kind::kError;
          test.a = data[0];
          valid = true;
        }
        break;
      case FILTER_OP_STRING:
        // A pattern that does not fit the op's data never matches.
        if (length >= 7 && Load16(data) <= length - 7) {
          const UInt16 n = Load16(data);
          test.kind = Test::Kind::kString;
          test.dataAt = UInt32(data + 2 - mStart);
          test.dataLength = n;
          test.start = SInt16(Load16(data + 2 + n));
          test.stop = SInt16(Load16(data + 4 + n));
          test.caseSensitive = data[6 + n] != 0;
          valid = true;
        }
        break;
      case FILTER_OP_PLUGIN:
        if (length >= 1) {
          test.kind = Test::Kind::kPlugin;
          test.dataAt = UInt32(data - mStart);
          test.dataLength = length;
          valid = true;
        }
        break;
      case FILTER_OP_LENGTH:
        if (length >= 4) {
          test.kind = Test::Kind::kLength;
          test.a = Load16(data);
          test.b = Load16(data + 2);
          valid = true;
        }
        break;
      default:
        break;
    }
    const UInt32 node = AddNode(valid ? Kind::kTest : Kind::kNever, id);
    if (valid) {
      mProgram.mNodes[node].test = UInt32(mProgram.mTests.size());
      mProgram.mTests.push_back(test);
    }
  }

  FilterProgram& mProgram;
  const UInt8* mStart;
  const UInt8* mEnd;
  std::size_t mNodeLimit;
};

FilterProgram::FilterProgram() = default;
FilterProgram::~FilterProgram() = default;

std::unique_ptr<FilterProgram> FilterProgram::Prepare(const UInt8* stream, std::size_t length) {
  std::unique_ptr<FilterProgram> program(new FilterProgram);
  if (stream != nullptr && length != 0) {
    program->mBytes.assign(stream, stream + length);
  }
  const UInt8* start = program->mBytes.data();
  const UInt8* pc = start;
  Parser parser(*program, start, start + program->mBytes.size());
  if (!parser.Operand(pc, 0)) {
    return nullptr;
  }
  return program;
}

FILTER_ID FilterProgram::Run(const CPacket& packet, CPluginClient* client, UInt16& sliceLength) const {
  if (!packet.IsValid() || mBytes.empty()) {
    return kFilterID_NoMatch;
  }
  Facts facts(packet, client, sliceLength);
  return Eval(0, facts);
}

inline FILTER_ID FilterProgram::Operand(UInt32 index, Facts& facts) const {
  const Node& node = mNodes[index];
  if (node.kind == Kind::kTest) {
    return RunTest(mTests[node.test], facts) ? node.id : kFilterID_NoMatch;
  }
  return Eval(index, facts);
}

FILTER_ID FilterProgram::Eval(UInt32 index, Facts& facts) const {
  const Node& node = mNodes[index];
  switch (node.kind) {
    case Kind::kNever:
      return kFilterID_NoMatch;
    case Kind::kTest:
      return RunTest(mTests[node.test], facts) ? node.id : kFilterID_NoMatch;
    case Kind::kNot:
      return Operand(index + 1, facts) == kFilterID_NoMatch ? node.id : kFilterID_NoMatch;
    case Kind::kOr: {
      UInt32 operand = index + 1;
      for (UInt32 i = 0; i < node.count; ++i) {
        const FILTER_ID r = Operand(operand, facts);
        if (r != kFilterID_NoMatch) {
          return r == kFilterID_Invalid ? node.id : r;
        }
        operand = mNodes[operand].next;
      }
      return kFilterID_NoMatch;
    }
    case Kind::kAnd: {
      FILTER_ID r = kFilterID_Invalid;
      UInt32 operand = index + 1;
      for (UInt32 i = 0; i < node.count && r != kFilterID_NoMatch; ++i) {
        r = Operand(operand, facts);
        operand = mNodes[operand].next;
      }
      return r == kFilterID_Invalid ? node.id : r;
    }
  }
  return kFilterID_NoMatch;
}

namespace {

using Test = FilterProgram::Test;
using Facts = FilterProgram::Facts;

// Each kind of test is a function of its own, so that the dispatch stays small.

// The packet's value of the kind the media type names; a hardware address always counts
// as present.
template <bool kPort>
inline const CMediaSpec& Fetch(Facts& facts, bool source, UInt8 type, bool& present) {
  if (kPort) {
    return facts.Value(source ? kSrcPort : kDestPort, present);
  }
  if (IsHardware(type)) {
    const CMediaSpec& value = facts.Value(source ? kSrcPhysical : kDestPhysical, present);
    present = true;
    return value;
  }
  return facts.Value(source ? kSrcLogical : kDestLogical, present);
}

template <bool kPort>
inline bool Matches(Facts& facts, const CMediaSpec& spec, bool source) {
  bool present = false;
  const CMediaSpec& value = Fetch<kPort>(facts, source, spec.fType, present);
  return present && SpecMatches(spec, value);
}

template <bool kPort>
[[gnu::noinline]] bool PairTest(const Test& test, Facts& facts) {
  switch (test.direction) {
    case kFilterDirection_1to2:
      return Matches<kPort>(facts, test.spec1, true) && (test.anySecond || Matches<kPort>(facts, test.spec2, false));
    case kFilterDirection_2to1:
      return Matches<kPort>(facts, test.spec1, false) && (test.anySecond || Matches<kPort>(facts, test.spec2, true));
    default: {
      bool sourcePresent = false;
      const CMediaSpec& source = Fetch<kPort>(facts, true, test.spec1.fType, sourcePresent);
      if (sourcePresent && SpecMatches(test.spec1, source)) {
        // Decided by the first direction alone; the reverse is not tried.
        return test.anySecond || Matches<kPort>(facts, test.spec2, false);
      }
      if (!test.anySecond && !(sourcePresent && SpecMatches(test.spec2, source))) {
        return false;
      }
      return Matches<kPort>(facts, test.spec1, false);
    }
  }
}

[[gnu::noinline]] bool TierkeyTest(const Test& test, Facts& facts) {
  const UInt16 id = facts.packet.GetTierkey();
  return id > 10 && (id == test.a || UTierkeyUtils::IsDescendentOf(id, test.a));
}

[[gnu::noinline]] bool RawProtocolTest(const Test& test, Facts& facts) {
  bool present = false;
  return SpecMatches(test.spec1, facts.Value(kRawProtocol, present));
}

[[gnu::noinline]] bool ValueTest(const Test& test, Facts& facts) {
  const CPacket& packet = facts.packet;
  UInt16 physLength = 0;
  const UInt8* phys = facts.Physical(physLength);
  if (phys == nullptr) {
    return false;
  }
  UInt32 offset = test.offset;
  // Token Ring: offsets behind the addresses move past the routing information field,
  // whose length is in byte 14.
  if (packet.GetMediaType() == kMediaType_TokenRing && packet.TestFlag(kPacketFlag_RouteInfo) &&
      offset >= 14 && packet.GetActualLength() >= 15 && physLength >= 15) {
    offset += phys[14] & 0x1F;
  }
  if (offset + test.size > physLength) {
    return false;
  }
  const UInt32 p = LoadN(phys + offset, test.size, test.bigEndian) & test.mask;
  SInt64 a = p;
  SInt64 b = test.wanted;
  if (test.isSigned) {
    const unsigned shift = 64 - 8 * test.size;
    a = SInt64(UInt64(p) << shift) >> shift;
    b = SInt64(UInt64(test.wanted) << shift) >> shift;
  }
  switch (test.op) {
    case 1: return a == b;
    case 2: return a > b;
    case 3: return a >= b;
    case 4: return a < b;
    case 5: return a <= b;
    case 6: return a != b;
    default: return true;
  }
}

}  // namespace

bool FilterProgram::RunTest(const Test& test, Facts& facts) const {
  switch (test.kind) {
    case Test::Kind::kAddress:
      return PairTest<false>(test, facts);
    case Test::Kind::kPort:
      return PairTest<true>(test, facts);
    case Test::Kind::kTierkey:
      return TierkeyTest(test, facts);
    case Test::Kind::kRawProtocol:
      return RawProtocolTest(test, facts);
    case Test::Kind::kValue:
      return ValueTest(test, facts);
    case Test::Kind::kError:
      return (test.a & facts.packet.GetFlags()) != 0;
    case Test::Kind::kString:
      return StringMatches(facts.packet, mBytes.data() + test.dataAt, test.dataLength, test.start, test.stop,
                           test.caseSensitive);
    case Test::Kind::kLength: {
      const UInt16 length = facts.packet.GetPacketLength();
      return test.a <= length && length <= test.b;
    }
    case Test::Kind::kPlugin:
      return DoPluginTest(facts.packet, facts.client, facts.slice, mBytes.data() + test.dataAt, test.dataLength);
  }
  return false;
}
