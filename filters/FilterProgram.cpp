#include "filters/FilterProgram.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// CMediaSpec::CompareWithMask, with the common types worked out in place.
inline bool SpecMatches(const CMediaSpec& spec, const CMediaSpec& value) {
  if (spec.fClass != value.fClass || spec.fType != value.fType) {
    return false;
  }
  const UInt32 both = spec.fMask & value.fMask;
  switch (spec.fType) {
    case kMediaSpecType_IPAddr:
      return ((Load32(spec.fData) ^ Load32(value.fData)) & both) == 0;
    case kMediaSpecType_IPPort:
    case kMediaSpecType_EthernetProto:
      return ((both & 0x80000000u) == 0 || spec.fData[0] == value.fData[0]) &&
             ((both & 0x40000000u) == 0 || spec.fData[1] == value.fData[1]);
    default:
      return spec.CompareWithMask(value);
  }
}

inline bool IsHardware(UInt8 type) {
  return type == kMediaSpecType_EthernetAddr || type == kMediaSpecType_TokenRingAddr;
}

// What an absent hardware address reads as.
const CMediaSpec kCleared = [] {
  CMediaSpec spec;
  spec.Clear();
  return spec;
}();

enum class NodeKind : UInt8 { kNever, kTest, kNot, kOr, kAnd };

// An operand of the stream as the interpreter reads it.
struct Node {
  NodeKind kind;
  FILTER_ID id;  // the ID a match of this node answers (kFilterID_Invalid: none)
  UInt32 count;  // operands of an OR or AND
  UInt32 next;   // index of the node behind this node's subtree
  UInt32 test;   // index into the tests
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
  // String test: the pattern, its length, where to look, and whether case counts.
  // Plug-in test: the op's data and its length.
  const UInt8* data = nullptr;
  UInt16 dataLength = 0;
  SInt16 start = 0;
  SInt16 stop = 0;
  bool caseSensitive = false;
};

struct FilterProgram::Step {
  TestFunction run;
  Target onTrue;
  Target onFalse;
  Test test;
};

// What one run has learnt of its packet beyond what the packet keeps itself (its
// addresses and ports): fetched on first use.
struct FilterProgram::Facts {
  Facts(const CPacket& p, CPluginClient* c, UInt16& s) : packet(p), client(c), slice(s) {}

  // The raw protocol; an absent one reads as cleared.
  const CMediaSpec& RawProtocol() {
    if (!haveRawProtocol) {
      haveRawProtocol = true;
      rawProtocol.Clear();
      // The packet's accessors fill its own cache, which is all they change.
      const_cast<CPacket&>(packet).GetRawProtocol(rawProtocol);
    }
    return rawProtocol;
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
  bool haveRawProtocol = false;
  bool havePhysical = false;
  UInt16 physicalLength = 0;
  const UInt8* physical = nullptr;
  CMediaSpec rawProtocol;
};

namespace {

using Test = FilterProgram::Test;
using Facts = FilterProgram::Facts;

// Each kind of test is a function of its own; a step calls its test's directly.

// The packet's value of the kind the media type names; a hardware address always counts
// as present, and reads as cleared when the packet has none.
template <bool kPort>
inline const CMediaSpec& Fetch(const Facts& facts, bool source, UInt8 type, bool& present) {
  const CPacket& packet = facts.packet;
  const CMediaSpec* value = nullptr;
  if (kPort) {
    value = source ? packet.PeekSrcPort() : packet.PeekDestPort();
  } else if (IsHardware(type)) {
    value = source ? packet.PeekSrcPhysical() : packet.PeekDestPhysical();
    present = true;
    return value != nullptr ? *value : kCleared;
  } else {
    value = source ? packet.PeekSrcLogical() : packet.PeekDestLogical();
  }
  present = value != nullptr;
  return value != nullptr ? *value : kCleared;
}

// How a test's first value compares, known when the program is prepared: as an IPv4
// address, as two bytes under the first two mask bits (ports, Ethernet types), or as
// CMediaSpec::CompareWithMask does for any type. None of the first two is a hardware
// address.
enum class Form : UInt8 { kAny, kIPv4, kTwoBytes };

Form FormOf(UInt8 type) {
  switch (type) {
    case kMediaSpecType_IPAddr: return Form::kIPv4;
    case kMediaSpecType_IPPort:
    case kMediaSpecType_EthernetProto: return Form::kTwoBytes;
    default: return Form::kAny;
  }
}

template <Form kForm>
inline bool SpecMatchesAs(const CMediaSpec& spec, const CMediaSpec& value) {
  if constexpr (kForm == Form::kAny) {
    return SpecMatches(spec, value);
  } else {
    if (spec.fClass != value.fClass || spec.fType != value.fType) {
      return false;
    }
    const UInt32 both = spec.fMask & value.fMask;
    if constexpr (kForm == Form::kIPv4) {
      return ((Load32(spec.fData) ^ Load32(value.fData)) & both) == 0;
    } else {
      return ((both & 0x80000000u) == 0 || spec.fData[0] == value.fData[0]) &&
             ((both & 0x40000000u) == 0 || spec.fData[1] == value.fData[1]);
    }
  }
}

// The media type Fetch is to go by for a value of the form: a constant where the form
// rules out hardware addresses.
template <Form kForm>
inline UInt8 TypeFor(const CMediaSpec& spec) {
  return kForm == Form::kAny ? spec.fType : UInt8(kMediaSpecType_IPAddr);
}

template <bool kPort, Form kForm = Form::kAny>
inline bool Matches(const Facts& facts, const CMediaSpec& spec, bool source) {
  bool present = false;
  const CMediaSpec& value = Fetch<kPort>(facts, source, TypeFor<kForm>(spec), present);
  return present && SpecMatchesAs<kForm>(spec, value);
}

template <bool kPort, UInt8 kDirection, Form kForm>
bool PairTest(const Test& test, Facts& facts) {
  switch (kDirection) {
    case kFilterDirection_1to2:
      return Matches<kPort, kForm>(facts, test.spec1, true) &&
             (test.anySecond || Matches<kPort>(facts, test.spec2, false));
    case kFilterDirection_2to1:
      return Matches<kPort, kForm>(facts, test.spec1, false) &&
             (test.anySecond || Matches<kPort>(facts, test.spec2, true));
    default: {
      bool sourcePresent = false;
      const CMediaSpec& source = Fetch<kPort>(facts, true, TypeFor<kForm>(test.spec1), sourcePresent);
      if (sourcePresent && SpecMatchesAs<kForm>(test.spec1, source)) {
        // Decided by the first direction alone; the reverse is not tried.
        return test.anySecond || Matches<kPort>(facts, test.spec2, false);
      }
      if (!test.anySecond && !(sourcePresent && SpecMatches(test.spec2, source))) {
        return false;
      }
      return Matches<kPort, kForm>(facts, test.spec1, false);
    }
  }
}

template <bool kPort, Form kForm>
FilterProgram::TestFunction PairTestFor(UInt8 direction) {
  switch (direction) {
    case kFilterDirection_1to2: return PairTest<kPort, kFilterDirection_1to2, kForm>;
    case kFilterDirection_2to1: return PairTest<kPort, kFilterDirection_2to1, kForm>;
    default: return PairTest<kPort, kFilterDirection_Both, kForm>;
  }
}

template <bool kPort>
FilterProgram::TestFunction PairTestFor(const Test& test) {
  switch (FormOf(test.spec1.fType)) {
    case Form::kIPv4: return PairTestFor<kPort, Form::kIPv4>(test.direction);
    case Form::kTwoBytes: return PairTestFor<kPort, Form::kTwoBytes>(test.direction);
    default: return PairTestFor<kPort, Form::kAny>(test.direction);
  }
}

bool TierkeyTest(const Test& test, Facts& facts) {
  const UInt16 id = facts.packet.GetTierkey();
  return id > 10 && (id == test.a || UTierkeyUtils::IsDescendentOf(id, test.a));
}

template <Form kForm>
bool RawProtocolTest(const Test& test, Facts& facts) {
  return SpecMatchesAs<kForm>(test.spec1, facts.RawProtocol());
}

// The value test, with the size and byte order of its cell known when the program is
// prepared.
template <UInt16 kSize, bool kBigEndian>
bool ValueTest(const Test& test, Facts& facts) {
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
  if (offset + kSize > physLength) {
    return false;
  }
  const UInt32 p = LoadN(phys + offset, kSize, kBigEndian) & test.mask;
  return FilterOps::CompareValue(test.op, p, test.wanted, kSize, test.isSigned);
}

template <bool kBigEndian>
FilterProgram::TestFunction ValueTestFor(UInt16 size) {
  switch (size) {
    case 1: return ValueTest<1, kBigEndian>;
    case 2: return ValueTest<2, kBigEndian>;
    default: return ValueTest<4, kBigEndian>;
  }
}

bool ErrorTest(const Test& test, Facts& facts) { return (test.a & facts.packet.GetFlags()) != 0; }

bool StringTest(const Test& test, Facts& facts) {
  return StringMatches(facts.packet, test.data, test.dataLength, test.start, test.stop, test.caseSensitive);
}

bool LengthTest(const Test& test, Facts& facts) {
  const UInt16 length = facts.packet.GetPacketLength();
  return test.a <= length && length <= test.b;
}

bool PluginTest(const Test& test, Facts& facts) {
  return DoPluginTest(facts.packet, facts.client, facts.slice, test.data, test.dataLength);
}

FilterProgram::TestFunction FunctionFor(const Test& test) {
  switch (test.kind) {
    case Test::Kind::kAddress: return PairTestFor<false>(test);
    case Test::Kind::kPort: return PairTestFor<true>(test);
    case Test::Kind::kTierkey: return TierkeyTest;
    case Test::Kind::kRawProtocol:
      return FormOf(test.spec1.fType) == Form::kTwoBytes ? RawProtocolTest<Form::kTwoBytes> : RawProtocolTest<Form::kAny>;
    case Test::Kind::kValue: return test.bigEndian ? ValueTestFor<true>(test.size) : ValueTestFor<false>(test.size);
    case Test::Kind::kError: return ErrorTest;
    case Test::Kind::kString: return StringTest;
    case Test::Kind::kLength: return LengthTest;
    case Test::Kind::kPlugin: return PluginTest;
  }
  return nullptr;
}

}  // namespace

// The run of tests at a program's entry, grouped by kind. A position is a test's place in
// the run (0 first); a test that holds answers answers[position].
struct FilterProgram::Batch {
  // A media spec in the form a group compares it: class and type, the data bits, and the
  // mask bits (for two-byte values a byte mask from the media spec's first two mask bits). An
  // absent value has a class and type no spec has.
  struct Key {
    UInt32 classType = kAbsent;
    UInt32 data = 0;
    UInt32 mask = 0;
  };
  static constexpr UInt32 kAbsent = 0x10000;
  // Where a spec group's packet values come from.
  enum class Source : UInt8 { kLogical, kPort, kRawProtocol };
  struct SpecEntry {
    UInt32 position;
    // Whether the source and the destination value count (ignored ones compare as absent).
    bool source;
    bool destination;
    Key key;
  };
  struct SpecGroup {
    Source source;
    bool twoBytes;
    bool needsDestination = false;
    std::vector<SpecEntry> entries;
  };
  struct LengthEntry {
    UInt32 position;
    UInt16 min;
    UInt16 max;
  };
  struct ErrorEntry {
    UInt32 position;
    UInt16 mask;
  };
  // Any other test, run by its own function.
  struct CallEntry {
    UInt32 position;
    TestFunction run;
    Test test;
  };
  enum class Kind : UInt8 { kSpec, kLength, kError, kCall };
  struct Group {
    Kind kind;
    UInt32 index;  // into specGroups (the other kinds have one list each)
    UInt32 first;  // the position of its first test
  };

  static Key KeyOf(const CMediaSpec& spec, bool twoBytes) {
    Key key;
    key.classType = UInt32((spec.fClass << 8) | spec.fType);
    if (twoBytes) {
      key.data = UInt32((spec.fData[0] << 8) | spec.fData[1]);
      key.mask = ((spec.fMask & 0x80000000u) != 0 ? 0xFF00u : 0u) | ((spec.fMask & 0x40000000u) != 0 ? 0x00FFu : 0u);
    } else {
      key.data = Load32(spec.fData);
      key.mask = spec.fMask;
    }
    return key;
  }

  static bool Holds(const Key& wanted, const Key& value) {
    return wanted.classType == value.classType && ((wanted.data ^ value.data) & wanted.mask & value.mask) == 0;
  }

  static Key KeyOf(const CMediaSpec* value, bool twoBytes) { return value != nullptr ? KeyOf(*value, twoBytes) : Key{}; }

  // The first position below best whose spec holds, or best.
  static UInt32 RunSpecs(const SpecGroup& group, Facts& facts, UInt32 best) {
    Key source;
    Key destination;
    switch (group.source) {
      case Source::kLogical:
        source = KeyOf(facts.packet.PeekSrcLogical(), group.twoBytes);
        if (group.needsDestination) destination = KeyOf(facts.packet.PeekDestLogical(), group.twoBytes);
        break;
      case Source::kPort:
        source = KeyOf(facts.packet.PeekSrcPort(), group.twoBytes);
        if (group.needsDestination) destination = KeyOf(facts.packet.PeekDestPort(), group.twoBytes);
        break;
      case Source::kRawProtocol:
        source = KeyOf(facts.RawProtocol(), group.twoBytes);
        break;
    }
    for (const SpecEntry& entry : group.entries) {
      if (entry.position >= best) {
        break;
      }
      if ((entry.source && Holds(entry.key, source)) || (entry.destination && Holds(entry.key, destination))) {
        return entry.position;
      }
    }
    return best;
  }

  Target Run(Facts& facts) const {
    UInt32 best = UInt32(answers.size());
    for (const Group& group : order) {
      // The groups go by their first positions: none after this one can do better.
      if (group.first >= best) {
        break;
      }
      switch (group.kind) {
        case Kind::kSpec:
          best = RunSpecs(specGroups[group.index], facts, best);
          break;
        case Kind::kLength: {
          const UInt16 length = facts.packet.GetPacketLength();
          for (const LengthEntry& entry : lengths) {
            if (entry.position >= best) break;
            if (entry.min <= length && length <= entry.max) {
              best = entry.position;
              break;
            }
          }
          break;
        }
        case Kind::kError: {
          const UInt16 flags = facts.packet.GetFlags();
          for (const ErrorEntry& entry : errors) {
            if (entry.position >= best) break;
            if ((entry.mask & flags) != 0) {
              best = entry.position;
              break;
            }
          }
          break;
        }
        case Kind::kCall:
          for (const CallEntry& entry : calls) {
            if (entry.position >= best) break;
            if (entry.run(entry.test, facts)) {
              best = entry.position;
              break;
            }
          }
          break;
      }
    }
    return best < answers.size() ? answers[best] : end;
  }

  std::vector<Group> order;
  std::vector<SpecGroup> specGroups;
  std::vector<LengthEntry> lengths;
  std::vector<ErrorEntry> errors;
  std::vector<CallEntry> calls;
  std::vector<Target> answers;
  Target end = kAnswer;
};

// Reads the stream as the interpreter walks it, one operand at a time, into a tree.
class FilterProgram::Parser {
 public:
  Parser(std::vector<Node>& nodes, std::vector<Test>& tests, const UInt8* end, std::size_t length)
      : mNodes(nodes), mTests(tests), mEnd(end), mNodeLimit(4 * length + 16) {}

  // Appends the operand at pc (with the ID prefixes before it) and moves pc as the
  // interpreter does; false when the stream cannot be prepared.
  bool Operand(const UInt8*& pc, UInt32 depth) {
    if (depth > kFilterMaxNesting || mNodes.size() >= mNodeLimit) {
      return false;
    }
    FILTER_ID id = kFilterID_Invalid;
    for (;;) {
      if (pc >= mEnd) {
        AddNode(NodeKind::kNever, id);
        return true;
      }
      if (*pc == FILTER_OP_HALT) {
        // The interpreter stops here without moving on, but steps over the halt when it
        // skips operands: the two agree only when nothing follows the halt.
        if (mEnd - pc != kFilterOpHeaderSize || Load16(pc + 2) != 0) {
          return false;
        }
        AddNode(NodeKind::kNever, id);
        return true;
      }
      if (mEnd - pc < kFilterOpHeaderSize) {
        pc = mEnd;
        AddNode(NodeKind::kNever, id);
        return true;
      }
      const UInt8 code = pc[0];
      const UInt8 flags = pc[1];
      const UInt16 length = Load16(pc + 2);
      const UInt8* data = pc + kFilterOpHeaderSize;
      if (mEnd - data < length) {
        pc = mEnd;
        AddNode(NodeKind::kNever, id);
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
          const UInt32 node = AddNode(code == FILTER_OP_OR ? NodeKind::kOr : NodeKind::kAnd, id);
          const UInt16 count = Load16(data);
          mNodes[node].count = count;
          for (UInt32 i = 0; i < count; ++i) {
            if (!Operand(pc, depth + 1)) {
              return false;
            }
          }
          mNodes[node].next = UInt32(mNodes.size());
          return true;
        }
        case FILTER_OP_NOT: {
          const UInt32 node = AddNode(NodeKind::kNot, id);
          if (!Operand(pc, depth + 1)) {
            return false;
          }
          mNodes[node].next = UInt32(mNodes.size());
          return true;
        }
        default:
          AddTest(code, flags, data, length, id);
          return true;
      }
    }
  }

 private:
  UInt32 AddNode(NodeKind kind, FILTER_ID id) {
    const UInt32 index = UInt32(mNodes.size());
    mNodes.push_back(Node{kind, id, 0, index + 1, 0});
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
          test.data = data + 2;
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
          test.data = data;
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
    const UInt32 node = AddNode(valid ? NodeKind::kTest : NodeKind::kNever, id);
    if (valid) {
      mNodes[node].test = UInt32(mTests.size());
      mTests.push_back(test);
    }
  }

  std::vector<Node>& mNodes;
  std::vector<Test>& mTests;
  const UInt8* mEnd;
  std::size_t mNodeLimit;
};

// Turns the tree into steps. An operand is lowered with what follows its result r (the
// interpreter's return value: 0 no match, else the ID it answers): the operand's tests
// become steps whose outcomes lead where the interpreter would go next, which the
// continuation works out for the ID each outcome gives.
class FilterProgram::Lowering {
 public:
  Lowering(const std::vector<Node>& nodes, const std::vector<Test>& tests, std::vector<Step>& steps)
      : mNodes(nodes), mTests(tests), mSteps(steps) {}

  Target Root(UInt32 index) {
    const Continuation answer{Continuation::kAnswer, kFilterID_Invalid, false, 0, nullptr};
    return Lower(index, answer);
  }

 private:
  // What follows an operand's result: the program's answer, or the NOT, OR or AND the
  // operand belongs to (its ID, whether the operand is its last, where its next operand
  // starts) and what follows that one.
  struct Continuation {
    enum Kind : UInt8 { kAnswer, kNot, kOr, kAnd } kind;
    FILTER_ID id;
    bool last;
    Target next;
    const Continuation* outer;
  };

  static Target Follow(const Continuation* k, FILTER_ID r) {
    for (;;) {
      switch (k->kind) {
        case Continuation::kAnswer:
          return kAnswer | r;
        case Continuation::kNot:
          r = r == kFilterID_NoMatch ? k->id : kFilterID_NoMatch;
          break;
        case Continuation::kOr:
          if (r == kFilterID_NoMatch) {
            if (!k->last) return k->next;
          } else {
            r = r == kFilterID_Invalid ? k->id : r;
          }
          break;
        case Continuation::kAnd:
          if (r != kFilterID_NoMatch) {
            if (!k->last) return k->next;
            r = r == kFilterID_Invalid ? k->id : r;
          }
          break;
      }
      k = k->outer;
    }
  }

  Target Lower(UInt32 index, const Continuation& k) {
    const Node& node = mNodes[index];
    switch (node.kind) {
      case NodeKind::kNever:
        return Follow(&k, kFilterID_NoMatch);
      case NodeKind::kTest: {
        const Test& test = mTests[node.test];
        const Target onTrue = Follow(&k, node.id);
        const Target onFalse = Follow(&k, kFilterID_NoMatch);
        // A test whose outcome changes nothing need not run, unless it is a plug-in's,
        // which may change the slice length.
        if (onTrue == onFalse && test.kind != Test::Kind::kPlugin) {
          return onTrue;
        }
        mSteps.push_back(Step{FunctionFor(test), onTrue, onFalse, test});
        return Target(mSteps.size() - 1);
      }
      case NodeKind::kNot: {
        const Continuation inner{Continuation::kNot, node.id, true, 0, &k};
        return Lower(index + 1, inner);
      }
      case NodeKind::kOr:
      case NodeKind::kAnd: {
        const bool isOr = node.kind == NodeKind::kOr;
        if (node.count == 0) {
          // An empty OR matches nothing; an empty AND matches with its own ID.
          return Follow(&k, isOr ? kFilterID_NoMatch : node.id);
        }
        std::vector<UInt32> operands;
        operands.reserve(node.count);
        for (UInt32 i = 0, at = index + 1; i < node.count; ++i, at = mNodes[at].next) {
          operands.push_back(at);
        }
        // The last operand first, so that each earlier one knows where the next starts.
        Target next = 0;
        for (UInt32 i = node.count; i-- > 0;) {
          const Continuation inner{isOr ? Continuation::kOr : Continuation::kAnd, node.id, i + 1 == node.count,
                                   next, &k};
          next = Lower(operands[i], inner);
        }
        return next;
      }
    }
    return Follow(&k, kFilterID_NoMatch);
  }

  const std::vector<Node>& mNodes;
  const std::vector<Test>& mTests;
  std::vector<Step>& mSteps;
};

void FilterProgram::MakeBatch() {
  // Shorter runs cost less as they are.
  constexpr std::size_t kShortestBatch = 4;
  std::vector<const Step*> run;
  Target at = mEntry;
  while ((at & kAnswer) == 0) {
    const Step& step = mSteps[at];
    if ((step.onTrue & kAnswer) == 0 || step.test.kind == Test::Kind::kPlugin) {
      break;
    }
    run.push_back(&step);
    at = step.onFalse;
  }
  if (run.size() < kShortestBatch) {
    return;
  }
  auto batch = std::make_unique<Batch>();
  batch->end = at;
  auto specGroup = [&](Batch::Source source, bool twoBytes) -> Batch::SpecGroup& {
    for (Batch::SpecGroup& group : batch->specGroups) {
      if (group.source == source && group.twoBytes == twoBytes) return group;
    }
    batch->specGroups.push_back(Batch::SpecGroup{source, twoBytes, false, {}});
    return batch->specGroups.back();
  };
  for (UInt32 position = 0; position < run.size(); ++position) {
    const Step& step = *run[position];
    const Test& test = step.test;
    batch->answers.push_back(step.onTrue);
    const Form form = FormOf(test.spec1.fType);
    const bool simpleForm = form == Form::kIPv4 || form == Form::kTwoBytes;
    switch (test.kind) {
      case Test::Kind::kAddress:
      case Test::Kind::kPort:
        // Pairs that care only for the first value; the rest compare in two steps.
        if (simpleForm && test.anySecond) {
          const bool source = test.direction != kFilterDirection_2to1;
          const bool destination = test.direction != kFilterDirection_1to2;
          const bool twoBytes = form == Form::kTwoBytes;
          Batch::SpecGroup& group =
              specGroup(test.kind == Test::Kind::kAddress ? Batch::Source::kLogical : Batch::Source::kPort, twoBytes);
          group.needsDestination = group.needsDestination || destination;
          group.entries.push_back(Batch::SpecEntry{position, source, destination, Batch::KeyOf(test.spec1, twoBytes)});
          continue;
        }
        break;
      case Test::Kind::kRawProtocol:
        if (simpleForm) {
          const bool twoBytes = form == Form::kTwoBytes;
          specGroup(Batch::Source::kRawProtocol, twoBytes)
              .entries.push_back(Batch::SpecEntry{position, true, false, Batch::KeyOf(test.spec1, twoBytes)});
          continue;
        }
        break;
      case Test::Kind::kLength:
        batch->lengths.push_back(Batch::LengthEntry{position, test.a, test.b});
        continue;
      case Test::Kind::kError:
        batch->errors.push_back(Batch::ErrorEntry{position, test.a});
        continue;
      default:
        break;
    }
    batch->calls.push_back(Batch::CallEntry{position, step.run, test});
  }
  for (UInt32 i = 0; i < batch->specGroups.size(); ++i) {
    batch->order.push_back({Batch::Kind::kSpec, i, batch->specGroups[i].entries.front().position});
  }
  if (!batch->lengths.empty()) batch->order.push_back({Batch::Kind::kLength, 0, batch->lengths.front().position});
  if (!batch->errors.empty()) batch->order.push_back({Batch::Kind::kError, 0, batch->errors.front().position});
  if (!batch->calls.empty()) batch->order.push_back({Batch::Kind::kCall, 0, batch->calls.front().position});
  std::sort(batch->order.begin(), batch->order.end(),
            [](const Batch::Group& a, const Batch::Group& b) { return a.first < b.first; });
  mBatch = std::move(batch);
}

FilterProgram::FilterProgram() = default;
FilterProgram::~FilterProgram() = default;

std::unique_ptr<FilterProgram> FilterProgram::Prepare(const UInt8* stream, std::size_t length) {
  std::unique_ptr<FilterProgram> program(new FilterProgram);
  if (stream != nullptr && length != 0) {
    program->mBytes.assign(stream, stream + length);
  }
  const UInt8* start = program->mBytes.data();
  const UInt8* pc = start;
  std::vector<Node> nodes;
  std::vector<Test> tests;
  Parser parser(nodes, tests, start + program->mBytes.size(), program->mBytes.size());
  if (!parser.Operand(pc, 0)) {
    return nullptr;
  }
  program->mSteps.reserve(tests.size());
  program->mEntry = Lowering(nodes, tests, program->mSteps).Root(0);
  program->MakeBatch();
  return program;
}

FILTER_ID FilterProgram::Run(const CPacket& packet, CPluginClient* client, UInt16& sliceLength) const {
  if (!packet.IsValid()) {
    return kFilterID_NoMatch;
  }
  Target at = mEntry;
  if ((at & kAnswer) == 0) {
    Facts facts(packet, client, sliceLength);
    if (mBatch != nullptr) {
      at = mBatch->Run(facts);
    }
    const Step* steps = mSteps.data();
    while ((at & kAnswer) == 0) {
      const Step& step = steps[at];
      at = step.run(step.test, facts) ? step.onTrue : step.onFalse;
    }
  }
  return FILTER_ID(at);
}
