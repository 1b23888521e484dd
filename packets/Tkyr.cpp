#include "packets/Tkyr.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "packets/BigEndian.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

const UInt32 UTierkeyUtils::s_ColorTable[24] = {
    0x00000000, 0x00000055, 0x00003F55, 0x00843D00, 0x00007F00, 0x00557F00,
    0x00551F2A, 0x00AA5F2A, 0x00550055, 0x00003F7F, 0x00009F7F, 0x00008000,
    0x00000080, 0x00808000, 0x00800000, 0x00800080, 0x0055007F, 0x00007FD4,
    0x0000BF00, 0x00AABF00, 0x00AA7F00, 0x00AA0055, 0x00AA00D4, 0x000000D4,
};

TierkeyTreeNode* UTierkeyUtils::sTreeRootNode = nullptr;
TierkeyTreeNode* UTierkeyUtils::sEType2Root = nullptr;
TierkeyTreeNode* UTierkeyUtils::sIEEE8023Root = nullptr;
TierkeyTreeNode* UTierkeyUtils::sTokenRingRoot = nullptr;
TierkeyTreeNode* UTierkeyUtils::s80211Root = nullptr;

bool UTierkeyUtils::sInitialised = false;
UInt32 UTierkeyUtils::sGeneration = 0;
UInt32 UTierkeyUtils::sVersion = 0;
UInt16 UTierkeyUtils::sCount = 0;
std::unique_ptr<UInt16[]> UTierkeyUtils::sIDs;
std::unique_ptr<TierkeyTreeNode[]> UTierkeyUtils::sNodes;
std::unique_ptr<UInt8[]> UTierkeyUtils::sMatchData;
UInt16 UTierkeyUtils::sBuckets[UTierkeyUtils::kBucketCount];
std::unique_ptr<UTierkeyUtils::HashEntry[]> UTierkeyUtils::sHash;
std::unique_ptr<UInt16[]> UTierkeyUtils::sEntryOfID;
std::unique_ptr<TierkeyLevel[]> UTierkeyUtils::sLevels;

std::unique_ptr<UInt8[]> UTierkeyUtils::sNameData;
UInt32 UTierkeyUtils::sNameDataSize = 0;
UInt16 UTierkeyUtils::sNameCount = 0;
std::unique_ptr<UInt16[]> UTierkeyUtils::sNameIDs;
std::unique_ptr<UInt32[]> UTierkeyUtils::sNamePositions;

UInt16 UTierkeyUtils::sDescriptionCount = 0;
std::unique_ptr<UInt16[]> UTierkeyUtils::sDescriptionIDs;
std::unique_ptr<UInt32[]> UTierkeyUtils::sDescriptionPositions;

namespace {

constexpr ResType kTreeType = FOUR_CHAR_CODE("Tkyc");
constexpr ResType kNameType = FOUR_CHAR_CODE("Tkyn");
constexpr ResType kDescriptionType = FOUR_CHAR_CODE("Tkyd");
constexpr ResID kTablesID = 128;

// Runs parse over a resource's bytes; false when the resource is missing.
template <typename Parse>
bool WithResource(ResType type, Parse parse) {
  Handle h = GetResource(type, kTablesID);
  if (h == nullptr) {
    return false;
  }
  HLock(h);
  const bool ok = parse(reinterpret_cast<const UInt8*>(*h), UInt32(GetHandleSize(h)));
  HUnlock(h);
  ReleaseResource(h);
  return ok;
}

// The groups of a node's match data stay inside it.
bool MatchDataIsWhole(const UInt8* m, UInt32 length) {
  if (length < 4) {
    return true;
  }
  UInt32 p = 4;
  for (UInt8 g = 0; g < m[3]; ++g) {
    if (p + 4 > length) {
      return false;
    }
    p += 4 + 4 * UInt32(m[p + 3]);
    if (p > length) {
      return false;
    }
  }
  return true;
}

// Where the classification moves term offsets: past a Token Ring routing field or past
// the fourth address of an 802.11 frame between distribution systems.
struct OffsetShift {
  UInt16 from = 0xFFFF;
  UInt16 by = 0;
};

// A node's first match byte names what it finds once it matches: the end of a GRE,
// Geneve, ERSPAN or IPv6 extension header, which becomes the base of the relative offsets
// below it, the start of a tunnelled network header, or an IPv4 or IPv6 datagram, whose
// length field ends the bytes the nodes below may test (with kOpAlsoNetwork it is a
// tunnelled network header as well). Bytes 1 and 2 give the header's offset as a term does.
enum : UInt8 {
  kOpNone = 0,
  kOpGRE = 1,
  kOpGeneve = 2,
  kOpERSPAN = 3,
  kOpNetwork = 4,
  kOpIPv4 = 5,
  kOpIPv6 = 6,
  kOpIPv6Extension = 7,
  kOpAlsoNetwork = 0x80
};
// Beyond any frame: relative tests fail while no header end is known.
constexpr UInt32 kNoBase = 0x10000;
// In a term's first byte: the offset counts from the base.
constexpr UInt8 kRelative = 0x10;

UInt32 TermOffset(const UInt8* term, OffsetShift shift, UInt32 base) {
  UInt32 offset = (UInt32(term[0] & 0xE0) << 3) | term[1];
  if ((term[0] & kRelative) != 0) {
    return base + offset;
  }
  if (offset >= shift.from) {
    offset += shift.by;
  }
  return offset;
}

bool NodeMatches(const TierkeyTreeNode* node, const UInt8* data, UInt16 length,
                 OffsetShift shift, UInt32 base) {
  const UInt8* m = node->fMatch;
  const UInt32 size = node->fMatchLength;
  if (m == nullptr || size < 4 || m[3] == 0) {
    return true;
  }
  UInt32 p = 4;
  for (UInt8 g = 0; g < m[3]; ++g) {
    if (p + 4 > size) {
      return false;
    }
    const UInt8 terms = m[p + 3];
    const UInt8* t = m + p + 4;
    p += 4 + 4 * UInt32(terms);
    if (p > size) {
      return false;
    }
    // The terms of a group all must hold, so any order gives the same answer; the last
    // ones are the node's own (the guards of its ancestors come first) and tell siblings
    // apart, so testing from the end rejects most groups at their first term.
    bool holds = true;
    for (const UInt8* term = t + 4 * UInt32(terms); term != t && holds;) {
      term -= 4;
      const UInt32 offset = TermOffset(term, shift, base);
      holds = offset < length && (data[offset] & term[2]) == term[3];
    }
    if (holds) {
      return true;
    }
  }
  return false;
}

// The length of a GRE header of version 0: 4 bytes and 4 for each of the checksum (with
// the routing offset), key and sequence number; 0 when a routing field follows or the
// flags lie beyond the frame.
UInt32 GreLength(const UInt8* data, UInt32 length, UInt32 at) {
  if (at + 4 > length || (data[at] & 0x40) != 0) {
    return 0;
  }
  const UInt8 flags = data[at];
  return 4 + ((flags & 0x80) != 0 ? 4 : 0) + ((flags & 0x20) != 0 ? 4 : 0) +
         ((flags & 0x10) != 0 ? 4 : 0);
}

// Where the frame an ERSPAN session mirrors starts, the GRE header at at: right after a
// bare GRE header (type I), after the 8-byte header (type II, with a sequence number) or
// the 12-byte header and its optional 8-byte platform subheader (type III).
UInt32 ErspanPayload(const UInt8* data, UInt32 length, UInt32 at) {
  const UInt32 gre = GreLength(data, length, at);
  if (gre == 0) {
    return kNoBase;
  }
  const UInt32 header = at + gre;
  const UInt16 type = BigEndian::Load16(data + at + 2);
  if (type == 0x88BE) {
    if ((data[at] & 0x10) == 0) {
      return header;
    }
    return header < length && (data[header] >> 4) == 1 ? header + 8 : kNoBase;
  }
  if (type == 0x22EB && header + 12 <= length && (data[header] >> 4) == 2) {
    return header + 12 + ((data[header + 11] & 0x01) != 0 ? 8 : 0);
  }
  return kNoBase;
}

// Where an IPv4 datagram at at ends, as its total length says: the frame may go on with
// padding. A header of another version or shorter than 20 bytes is no IPv4 header, and a
// total length below the header's own length leaves nothing of the datagram; 0
// (segmentation offload on the capturing host) or one beyond the frame (a slice) leaves
// the frame as it is.
UInt32 IPv4End(const UInt8* data, UInt32 length, UInt32 at) {
  if (at < length && ((data[at] >> 4) != 4 || (data[at] & 0x0F) < 5)) {
    return at;
  }
  if (at + 4 > length) {
    return length;
  }
  const UInt32 total = BigEndian::Load16(data + at + 2);
  if (total == 0) {
    return length;
  }
  if (total < std::max<UInt32>(20, 4 * UInt32(data[at] & 0x0F))) {
    return at;
  }
  return std::min(length, at + total);
}

// The same for an IPv6 datagram: 40 bytes and the payload length (0: a jumbogram or
// segmentation offload, the frame as it is).
UInt32 IPv6End(const UInt8* data, UInt32 length, UInt32 at) {
  if (at + 6 > length) {
    return length;
  }
  const UInt32 payload = BigEndian::Load16(data + at + 4);
  return payload == 0 ? length : std::min(length, at + 40 + payload);
}

// Runs a matched node's operation: the new base, in *length the end of the bytes the nodes
// below may test, and in *network the start of a tunnelled network header.
UInt32 RunOperation(const UInt8* m, const UInt8* data, UInt32* length, OffsetShift shift,
                    UInt32 base, UInt32* network) {
  const UInt32 at = TermOffset(m + 1, shift, base);
  const UInt8 op = m[0] & ~kOpAlsoNetwork;
  // A header that cannot be IPv4 is no network header: the addresses stay the outer ones.
  const bool noIPv4 =
      op == kOpIPv4 && at < *length && ((data[at] >> 4) != 4 || (data[at] & 0x0F) < 5);
  if ((m[0] & kOpAlsoNetwork) != 0 && network != nullptr && !noIPv4) {
    *network = at;
  }
  switch (op) {
    case kOpGRE: {
      const UInt32 n = GreLength(data, *length, at);
      return n != 0 ? at + n : kNoBase;
    }
    case kOpGeneve:
      return at < *length ? at + 8 + 4 * UInt32(data[at] & 0x3F) : kNoBase;
    case kOpERSPAN:
      return ErspanPayload(data, *length, at);
    case kOpNetwork:
      if (network != nullptr) *network = at;
      return base;
    case kOpIPv4:
      *length = IPv4End(data, *length, at);
      return base;
    case kOpIPv6:
      *length = IPv6End(data, *length, at);
      return base;
    case kOpIPv6Extension:
      // Its length counts 8-byte units after the first 8.
      return at + 2 <= *length ? at + 8 * (UInt32(data[at + 1]) + 1) : kNoBase;
    default:
      return base;
  }
}

}  // namespace

// The children of one node, compiled when the tree is loaded: each group's byte tests as
// 4-byte windows compared under a mask, the tests every group of every child makes tried
// once for the level, and, when the children are told apart by a byte or a word of the
// frame, an index from its value to the children that can match.
struct TierkeyLevel {
  // Four bytes of the frame from offset, masked, against value: mask and value hold the
  // bytes in frame order, as a load of the four bytes gives them.
  struct Window {
    UInt32 offset;
    UInt32 mask;
    UInt32 value;
  };
  // The windows from first: count at absolute offsets, then relCount past the base. need is
  // one past the last byte tested (0: none) and load one past the last byte read (at least
  // need): a frame shorter than need fails the group, one shorter than load only is tested
  // byte by byte. relNeed and relLoad count from the base.
  struct Group {
    UInt32 first = 0;
    UInt16 need = 0;
    UInt16 load = 0;
    UInt8 count = 0;
    UInt8 relCount = 0;
    UInt16 relNeed = 0;
    UInt16 relLoad = 0;
  };
  struct Child {
    const TierkeyTreeNode* node;
    UInt32 firstGroup;
    UInt16 groupCount;
    UInt16 id;
    bool untested;   // no groups: matches every frame
    bool operation;  // runs an operation once it matches
  };
  struct Entry {
    UInt32 key;  // slot << 16 | value; kEmpty in a free entry
    UInt64 children;
  };
  static constexpr UInt32 kEmpty = 0xFFFFFFFF;

  bool hasCommon = false;
  Group common;
  // The index: children that make no whole test at the slots are always candidates.
  UInt8 slotCount = 0;
  UInt8 slotWidth[2] = {0, 0};
  UInt16 slotOffset[2] = {0, 0};
  UInt32 tableShift = 0;
  UInt32 tableMask = 0;
  UInt64 always = 0;
  std::vector<Child> children;
  std::vector<Group> groups;
  std::vector<Window> windows;
  std::vector<Entry> table;

  static UInt32 Hash(UInt32 key, UInt32 shift) { return UInt32(key * 0x9E3779B1u) >> shift; }
};

namespace {

using Window = TierkeyLevel::Window;

UInt32 LoadWord(const UInt8* p) {
  UInt32 word;
  std::memcpy(&word, p, 4);
  return word;
}

// The windows byte by byte, for a frame that ends inside the last of them.
bool WindowBytesHold(const Window* w, UInt32 count, const UInt8* data) {
  for (UInt32 i = 0; i < count; ++i) {
    UInt8 mask[4];
    UInt8 value[4];
    std::memcpy(mask, &w[i].mask, 4);
    std::memcpy(value, &w[i].value, 4);
    const UInt8* p = data + w[i].offset;
    for (UInt32 k = 0; k < 4; ++k) {
      if (mask[k] != 0 && (p[k] & mask[k]) != value[k]) return false;
    }
  }
  return true;
}

[[gnu::noinline]] bool RelativeHold(const TierkeyLevel::Group& g, const Window* w,
                                    const UInt8* data, UInt32 length, UInt32 base) {
  if (base + g.relNeed > length) return false;
  w += g.first + g.count;
  if (base + g.relLoad > length) return WindowBytesHold(w, g.relCount, data + base);
  for (UInt32 i = 0; i < g.relCount; ++i) {
    if ((LoadWord(data + base + w[i].offset) & w[i].mask) != w[i].value) return false;
  }
  return true;
}

[[gnu::always_inline]] inline bool GroupHolds(const TierkeyLevel::Group& g, const Window* windows,
                                              const UInt8* data, UInt32 length, UInt32 base) {
  const Window* w = windows + g.first;
  if (length >= g.load) [[likely]] {
    for (UInt32 i = 0; i < g.count; ++i) {
      if ((LoadWord(data + w[i].offset) & w[i].mask) != w[i].value) return false;
    }
  } else if (length < g.need || !WindowBytesHold(w, g.count, data)) {
    return false;
  }
  return g.relNeed == 0 || RelativeHold(g, windows, data, length, base);
}

// The first child of the level, in table order, that matches the frame; null when none.
[[gnu::always_inline]] inline const TierkeyLevel::Child* MatchLevel(const TierkeyLevel& level,
                                                                    const UInt8* data,
                                                                    UInt32 length, UInt32 base) {
  const TierkeyLevel::Child* children = level.children.data();
  const TierkeyLevel::Group* groups = level.groups.data();
  const Window* windows = level.windows.data();
  auto childHolds = [&](const TierkeyLevel::Child& c) {
    if (c.untested) return true;
    const TierkeyLevel::Group* g = groups + c.firstGroup;
    for (UInt32 i = 0; i < c.groupCount; ++i) {
      if (GroupHolds(g[i], windows, data, length, base)) return true;
    }
    return false;
  };
  if (level.slotCount == 0) {
    if (level.hasCommon && !GroupHolds(level.common, windows, data, length, base)) return nullptr;
    const UInt32 count = UInt32(level.children.size());
    for (UInt32 i = 0; i < count; ++i) {
      if (childHolds(children[i])) return children + i;
    }
    return nullptr;
  }
  UInt64 candidates = level.always;
  const TierkeyLevel::Entry* table = level.table.data();
  for (UInt32 s = 0; s < level.slotCount; ++s) {
    const UInt32 at = level.slotOffset[s];
    if (at + level.slotWidth[s] > length) continue;
    const UInt32 key =
        (s << 16) | (level.slotWidth[s] == 2 ? UInt32(BigEndian::Load16(data + at)) : data[at]);
    for (UInt32 h = TierkeyLevel::Hash(key, level.tableShift);; h = (h + 1) & level.tableMask) {
      if (table[h].key == key) {
        candidates |= table[h].children;
        break;
      }
      if (table[h].key == TierkeyLevel::kEmpty) break;
    }
  }
  if (candidates == 0 ||
      (level.hasCommon && !GroupHolds(level.common, windows, data, length, base))) {
    return nullptr;
  }
  do {
    const TierkeyLevel::Child& c = children[std::countr_zero(candidates)];
    if (childHolds(c)) return &c;
    candidates &= candidates - 1;
  } while (candidates != 0);
  return nullptr;
}

// One byte test: the byte at offset (past the base when relative) under mask equals value;
// a mask of 0 asks only that the frame reach the byte.
struct ByteTest {
  bool relative;
  UInt16 offset;
  UInt8 mask;
  UInt8 value;
  friend bool operator<(const ByteTest& a, const ByteTest& b) {
    if (a.relative != b.relative) return a.relative < b.relative;
    if (a.offset != b.offset) return a.offset < b.offset;
    if (a.mask != b.mask) return a.mask < b.mask;
    return a.value < b.value;
  }
};

// Calls visit(terms, count) for each group of a node's match data; false when it has none.
template <typename Visit>
bool ForEachGroup(const TierkeyTreeNode* node, Visit visit) {
  const UInt8* m = node->fMatch;
  if (m == nullptr || node->fMatchLength < 4 || m[3] == 0) return false;
  UInt32 p = 4;
  for (UInt8 g = 0; g < m[3]; ++g) {
    visit(m + p + 4, m[p + 3]);
    p += 4 + 4 * UInt32(m[p + 3]);
  }
  return true;
}

// Appends the byte tests of one group, one per byte (tests of one byte merged), sorted;
// false, leaving out as it was, when they can never all hold: a value outside its mask, or
// two tests of one byte that disagree.
bool ReadGroup(const UInt8* terms, UInt8 count, std::vector<ByteTest>& out) {
  const std::size_t start = out.size();
  for (UInt8 i = 0; i < count; ++i) {
    const UInt8* t = terms + 4 * i;
    const ByteTest test{(t[0] & kRelative) != 0, UInt16((UInt32(t[0] & 0xE0) << 3) | t[1]),
                        t[2], t[3]};
    auto same = std::find_if(out.begin() + std::ptrdiff_t(start), out.end(), [&](const ByteTest& o) {
      return o.relative == test.relative && o.offset == test.offset;
    });
    if ((test.value & ~test.mask) != 0 ||
        (same != out.end() && ((same->value ^ test.value) & same->mask & test.mask) != 0)) {
      out.resize(start);
      return false;
    }
    if (same == out.end()) {
      out.push_back(test);
    } else {
      same->mask = UInt8(same->mask | test.mask);
      same->value = UInt8(same->value | test.value);
    }
  }
  if (!std::is_sorted(out.begin() + std::ptrdiff_t(start), out.end())) {
    std::sort(out.begin() + std::ptrdiff_t(start), out.end());
  }
  return true;
}

// Compiles sorted byte tests into a group whose windows are appended to windows.
TierkeyLevel::Group CompileGroup(const ByteTest* tests, std::size_t count,
                                 std::vector<Window>& windows) {
  TierkeyLevel::Group g;
  g.first = UInt32(windows.size());
  for (const bool relative : {false, true}) {
    const std::size_t start = windows.size();
    UInt32 need = 0;
    UInt32 load = 0;
    UInt8 mask[4] = {};
    UInt8 value[4] = {};
    UInt32 at = 0;
    auto close = [&] {
      if (std::find_if(mask, mask + 4, [](UInt8 m) { return m != 0; }) == mask + 4) return;
      Window w{at, 0, 0};
      std::memcpy(&w.mask, mask, 4);
      std::memcpy(&w.value, value, 4);
      windows.push_back(w);
      load = std::max(load, at + 4);
      std::fill(mask, mask + 4, 0);
      std::fill(value, value + 4, 0);
    };
    for (std::size_t i = 0; i < count; ++i) {
      const ByteTest& t = tests[i];
      if (t.relative != relative) continue;
      need = std::max<UInt32>(need, t.offset + 1u);
      if (t.mask == 0) continue;
      if (t.offset >= at + 4 || windows.size() == start) {
        close();
        at = t.offset;
      }
      mask[t.offset - at] = t.mask;
      value[t.offset - at] = t.value;
    }
    close();
    // The deepest bytes tell siblings apart most often: they are compared first.
    std::reverse(windows.begin() + std::ptrdiff_t(start), windows.end());
    const UInt8 n = UInt8(windows.size() - start);
    if (relative) {
      g.relCount = n;
      g.relNeed = UInt16(need);
      g.relLoad = UInt16(std::max(need, load));
    } else {
      g.count = n;
      g.need = UInt16(need);
      g.load = UInt16(std::max(need, load));
    }
  }
  return g;
}

// The value a group's tests require of the byte or word at offset; -1 when they leave it
// open.
SInt32 SlotValue(const ByteTest* tests, std::size_t count, UInt16 offset, UInt8 width) {
  // The tests are sorted, absolute ones first, one per byte.
  const ByteTest* end = tests + count;
  const ByteTest* t = std::lower_bound(tests, end, offset, [](const ByteTest& b, UInt16 at) {
    return !b.relative && b.offset < at;
  });
  SInt32 value = 0;
  for (UInt32 k = 0; k < width; ++k, ++t) {
    if (t == end || t->relative || t->offset != offset + k || t->mask != 0xFF) return -1;
    value = (value << 8) | t->value;
  }
  return value;
}

}  // namespace

void UTierkeyUtils::BuildLevels() {
  sLevels.reset(new TierkeyLevel[sCount]);
  // The groups of one level that can hold: their tests in one pool.
  struct LiveGroup {
    UInt32 child;
    std::size_t begin;
    std::size_t end;
  };
  std::vector<ByteTest> pool;
  std::vector<LiveGroup> live;
  std::vector<const TierkeyTreeNode*> nodes;
  std::vector<bool> untested;
  std::vector<ByteTest> common;
  std::vector<ByteTest> both;
  std::vector<ByteTest> own;
  std::vector<UInt32> uses(2 * 2048, 0);
  std::vector<UInt32> touched;
  // The children of each key (slot << 16 | value) of the slots tried.
  std::vector<UInt64> keyChildren(2 * 0x10000, 0);
  std::vector<UInt32> keysTouched;
  for (UInt16 i = 0; i < sCount; ++i) {
    TierkeyTreeNode& parent = sNodes[i];
    if (parent.fChild == nullptr) continue;
    TierkeyLevel& level = sLevels[i];
    pool.clear();
    live.clear();
    nodes.clear();
    untested.clear();
    for (const TierkeyTreeNode* c = parent.fChild; c != nullptr; c = c->fSibling) {
      const UInt32 child = UInt32(nodes.size());
      nodes.push_back(c);
      untested.push_back(!ForEachGroup(c, [&](const UInt8* terms, UInt8 n) {
        const std::size_t begin = pool.size();
        if (ReadGroup(terms, n, pool)) live.push_back({child, begin, pool.size()});
      }));
    }
    const std::size_t count = nodes.size();

    // The tests all groups of all children share (none when a child makes no test).
    common.clear();
    if (std::find(untested.begin(), untested.end(), true) == untested.end() && !live.empty()) {
      common.assign(pool.begin() + std::ptrdiff_t(live[0].begin),
                    pool.begin() + std::ptrdiff_t(live[0].end));
      for (const LiveGroup& g : live) {
        both.clear();
        std::set_intersection(common.begin(), common.end(), pool.begin() + std::ptrdiff_t(g.begin),
                              pool.begin() + std::ptrdiff_t(g.end), std::back_inserter(both));
        common.swap(both);
      }
    }
    level.hasCommon = !common.empty();
    level.common = CompileGroup(common.data(), common.size(), level.windows);

    std::size_t next = 0;
    for (UInt32 c = 0; c < count; ++c) {
      const TierkeyTreeNode* node = nodes[c];
      TierkeyLevel::Child child{node, UInt32(level.groups.size()), 0, node->fTierkey,
                                bool(untested[c]),
                                node->fMatchLength >= 4 && node->fMatch[0] != kOpNone};
      for (; next < live.size() && live[next].child == c; ++next) {
        own.clear();
        std::set_difference(pool.begin() + std::ptrdiff_t(live[next].begin),
                            pool.begin() + std::ptrdiff_t(live[next].end), common.begin(),
                            common.end(), std::back_inserter(own));
        level.groups.push_back(CompileGroup(own.data(), own.size(), level.windows));
        ++child.groupCount;
      }
      level.children.push_back(child);
    }
    parent.fLevel = &level;

    // The index, for six children or more (at most 64): the one or two slots, among the
    // four most tested, that leave the fewest candidates to try, on average over the values
    // they key.
    if (count < 6 || count > 64) continue;
    struct Slot {
      UInt16 offset;
      UInt8 width;
      UInt32 uses;
    };
    // Uses of each byte (width 1) and word (width 2) slot, by offset.
    touched.clear();
    for (const LiveGroup& g : live) {
      for (std::size_t k = g.begin; k < g.end; ++k) {
        const ByteTest& t = pool[k];
        // A shared test keys every child alike.
        if (t.relative || t.mask != 0xFF || std::binary_search(common.begin(), common.end(), t)) {
          continue;
        }
        const bool word = k + 1 < g.end && !pool[k + 1].relative &&
                          pool[k + 1].offset == t.offset + 1 && pool[k + 1].mask == 0xFF;
        for (UInt32 slot : {UInt32(t.offset) * 2, UInt32(t.offset) * 2 + 1}) {
          if ((slot & 1) != 0 && !word) continue;
          if (uses[slot]++ == 0) touched.push_back(slot);
        }
      }
    }
    std::vector<Slot> slots;
    for (UInt32 slot : touched) {
      slots.push_back({UInt16(slot / 2), UInt8(1 + (slot & 1)), uses[slot]});
      uses[slot] = 0;
    }
    std::stable_sort(slots.begin(), slots.end(),
                     [](const Slot& a, const Slot& b) { return a.uses > b.uses; });
    if (slots.size() > 4) slots.resize(4);
    // Each group's value at each slot.
    std::vector<SInt32> values(live.size() * slots.size());
    for (std::size_t g = 0; g < live.size(); ++g) {
      for (std::size_t s = 0; s < slots.size(); ++s) {
        values[g * slots.size() + s] = SlotValue(pool.data() + live[g].begin,
                                                 live[g].end - live[g].begin, slots[s].offset,
                                                 slots[s].width);
      }
    }
    std::vector<std::pair<UInt32, UInt64>> bestKeys;
    UInt64 bestAlways = 0;
    std::size_t bestA = 0;
    std::size_t bestB = 0;
    double fewest = double(count) / 2;  // an index must at least halve the children tried
    for (std::size_t a = 0; a < slots.size(); ++a) {
      for (std::size_t b = a; b < slots.size(); ++b) {
        // The key of a group: its value at slot a, else at slot b; -1 when it has neither.
        auto key = [&](std::size_t g) -> SInt32 {
          const SInt32 va = values[g * slots.size() + a];
          if (va >= 0) return va;
          const SInt32 vb = values[g * slots.size() + b];
          return vb >= 0 ? SInt32((1u << 16) | UInt32(vb)) : -1;
        };
        UInt64 always = 0;
        UInt32 keyed = 0;
        keysTouched.clear();
        for (std::size_t g = 0, c = 0; c < count; ++c) {
          const UInt64 bit = UInt64(1) << c;
          const std::size_t first = g;
          bool every = true;
          for (; g < live.size() && live[g].child == c; ++g) every = every && key(g) >= 0;
          if (untested[c] || (g != first && !every)) {
            always |= bit;
            continue;
          }
          if (g == first) continue;  // no group can hold: never a candidate
          ++keyed;
          for (std::size_t k = first; k < g; ++k) {
            const UInt32 at = UInt32(key(k));
            if (keyChildren[at] == 0) keysTouched.push_back(at);
            keyChildren[at] |= bit;
          }
        }
        double tried = std::popcount(always);
        if (!keysTouched.empty()) {
          double keyedTried = 0;
          for (UInt32 k : keysTouched) keyedTried += std::popcount(keyChildren[k]);
          tried += keyedTried / double(keysTouched.size());
        }
        if (keyed >= 4 && tried < fewest) {
          fewest = tried;
          bestKeys.clear();
          for (UInt32 k : keysTouched) bestKeys.push_back({k, keyChildren[k]});
          bestAlways = always;
          bestA = a;
          bestB = b;
        }
        for (UInt32 k : keysTouched) keyChildren[k] = 0;
      }
    }
    if (bestKeys.empty()) continue;
    level.slotCount = bestA == bestB ? 1 : 2;
    level.slotOffset[0] = slots[bestA].offset;
    level.slotWidth[0] = slots[bestA].width;
    level.slotOffset[1] = slots[bestB].offset;
    level.slotWidth[1] = slots[bestB].width;
    level.always = bestAlways;
    UInt32 bits = 3;
    while ((std::size_t(1) << bits) < 2 * bestKeys.size()) ++bits;
    level.tableShift = 32 - bits;
    level.tableMask = (1u << bits) - 1;
    level.table.assign(std::size_t(1) << bits, TierkeyLevel::Entry{TierkeyLevel::kEmpty, 0});
    for (const auto& [key, children] : bestKeys) {
      UInt32 h = TierkeyLevel::Hash(key, level.tableShift);
      while (level.table[h].key != TierkeyLevel::kEmpty) h = (h + 1) & level.tableMask;
      level.table[h] = {key, children};
    }
  }
}

// ---- loading ----

bool UTierkeyUtils::InitTierkeyUtils(void*) {
  CleanupTierkeyUtils();
  if (!WithResource(kTreeType, InitTierkeys)) {
    return false;
  }
  if (!WithResource(kNameType, InitTierkeyNames)) {
    return false;
  }
  if (!WithResource(kDescriptionType, InitTierkeyDescriptions)) {
    return false;
  }
  sInitialised = true;
  return true;
}

void UTierkeyUtils::CleanupTierkeyUtils() {
  ++sGeneration;
  sIDs.reset();
  sNodes.reset();
  sMatchData.reset();
  sHash.reset();
  sEntryOfID.reset();
  sLevels.reset();
  sNameData.reset();
  sNameIDs.reset();
  sNamePositions.reset();
  sDescriptionIDs.reset();
  sDescriptionPositions.reset();
  sVersion = 0;
  sCount = 0;
  sNameDataSize = 0;
  sNameCount = 0;
  sDescriptionCount = 0;
  sTreeRootNode = nullptr;
  sEType2Root = nullptr;
  sIEEE8023Root = nullptr;
  sTokenRingRoot = nullptr;
  s80211Root = nullptr;
  std::fill(std::begin(sBuckets), std::end(sBuckets), kNoIndex);
  sInitialised = false;
}

bool UTierkeyUtils::InitTierkeys(const UInt8* data, UInt32 size) {
  ++sGeneration;
  std::fill(std::begin(sBuckets), std::end(sBuckets), kNoIndex);
  sCount = 0;
  sTreeRootNode = sEType2Root = sIEEE8023Root = nullptr;
  if (data == nullptr || size < 6) {
    return false;
  }
  sVersion = BigEndian::Load32(data);
  const UInt16 count = BigEndian::Load16(data + 4);
  sIDs.reset(new UInt16[count]());
  sNodes.reset(new TierkeyTreeNode[count]());
  sHash.reset(new HashEntry[count]());
  sEntryOfID.reset(new UInt16[0x10000]);
  std::fill(sEntryOfID.get(), sEntryOfID.get() + 0x10000, kNoIndex);
  sMatchData.reset(new UInt8[size - 6]());

  // How many records of each ID were loaded (0, 1 or more): a parent loaded once is linked
  // to directly rather than searched for.
  std::vector<UInt8> loaded(0x10000, 0);
  UInt32 pos = 6;
  UInt32 matchPos = 0;
  for (UInt16 i = 0; i < count; ++i) {
    if (pos + 4 > size) {
      return false;
    }
    const UInt16 bodyLength = BigEndian::Load16(data + pos);
    const UInt16 id = BigEndian::Load16(data + pos + 2);
    if (bodyLength < 8 || pos + 4 + bodyLength > size) {
      return false;
    }
    const UInt8* body = data + pos + 4;
    const UInt16 matchLength = UInt16(bodyLength - 8);
    if (!MatchDataIsWhole(body + 8, matchLength)) {
      return false;
    }
    const UInt16 parent = BigEndian::Load16(body);
    const UInt16 flags = BigEndian::Load16(body + 6);

    sIDs[i] = id;
    TierkeyTreeNode& node = sNodes[i];
    node.fTierkey = id;
    node.fMatch = sMatchData.get() + matchPos;
    node.fMatchLength = matchLength;
    std::memcpy(sMatchData.get() + matchPos, body + 8, matchLength);
    matchPos += matchLength;
    if (i == 0) {
      sTreeRootNode = &node;
    } else if (loaded[parent] == 1) {
      // The only node of that ID so far is the one a search from the root would find.
      TierkeyTreeNode* under = &sNodes[sEntryOfID[parent]];
      TierkeyTreeNode** link = &under->fChild;
      while (*link != nullptr) {
        link = &(*link)->fSibling;
      }
      *link = &node;
    } else {
      InsertTreeNode(&node, parent);
    }

    HashEntry& entry = sHash[i];
    entry.fNext = kNoIndex;
    entry.fTierkey = id;
    entry.fParent = parent;
    entry.fNameID = BigEndian::Load16(body + 2);
    entry.fDescriptionID = BigEndian::Load16(body + 4);
    entry.fFlagBits = UInt8(flags & 0xE0);
    entry.fColorIndex = UInt8(flags & 0x1F);
    UInt16* link = &sBuckets[id % kBucketCount];
    while (*link != kNoIndex) {
      link = &sHash[*link].fNext;
    }
    *link = i;
    if (sEntryOfID[id] == kNoIndex) {
      sEntryOfID[id] = i;
    }
    if (loaded[id] < 2) {
      ++loaded[id];
    }
    sCount = UInt16(i + 1);
    pos += 4 + bodyLength;
  }

  for (TierkeyTreeNode* n = sTreeRootNode; n != nullptr; n = n->fSibling) {
    if (n->fTierkey == 1) {
      sIEEE8023Root = n;
      break;
    }
  }
  for (TierkeyTreeNode* n = sTreeRootNode; n != nullptr; n = n->fSibling) {
    if (n->fTierkey == 2) {
      sEType2Root = n;
      break;
    }
  }
  if (sIEEE8023Root == nullptr || sEType2Root == nullptr) {
    sIEEE8023Root = sEType2Root = nullptr;
    return false;
  }
  sIEEE8023Root->fSibling = sEType2Root;
  sEType2Root->fSibling = nullptr;
  sTreeRootNode = sIEEE8023Root;
  BuildLevels();
  return true;
}

bool UTierkeyUtils::InitTierkeyNames(const UInt8* data, UInt32 size) {
  sNameCount = 0;
  if (data == nullptr || size < 6) {
    return false;
  }
  sNameData.reset(new UInt8[size]);
  std::memcpy(sNameData.get(), data, size);
  sNameDataSize = size;
  const UInt8* d = sNameData.get();
  const UInt16 count = BigEndian::Load16(d + 4);
  sNameIDs.reset(new UInt16[count]());
  sNamePositions.reset(new UInt32[count]());
  UInt32 pos = 6;
  for (UInt16 i = 0; i < count; ++i) {
    if (pos + 2 > size) {
      return false;
    }
    const UInt16 nameID = BigEndian::Load16(d + pos);
    pos += 2;
    const UInt32 first = pos;
    for (int s = 0; s < 3; ++s) {
      if (pos + 2 > size) {
        return false;
      }
      pos += 2 + BigEndian::Load16(d + pos);
      if (pos > size) {
        return false;
      }
    }
    sNameIDs[i] = nameID;
    sNamePositions[i] = first;
    sNameCount = UInt16(i + 1);
  }
  return true;
}

bool UTierkeyUtils::InitTierkeyDescriptions(const UInt8* data, UInt32 size) {
  sDescriptionCount = 0;
  if (data == nullptr || size < 6) {
    return false;
  }
  const UInt16 count = BigEndian::Load16(data + 4);
  sDescriptionIDs.reset(new UInt16[count]());
  sDescriptionPositions.reset(new UInt32[count]());
  UInt32 pos = 6;
  for (UInt16 i = 0; i < count; ++i) {
    if (pos + 4 > size) {
      return false;
    }
    const UInt16 descriptionID = BigEndian::Load16(data + pos);
    const UInt32 at = pos + 2;
    pos = at + 2 + BigEndian::Load16(data + at);
    if (pos > size) {
      return false;
    }
    sDescriptionIDs[i] = descriptionID;
    sDescriptionPositions[i] = at;
    sDescriptionCount = UInt16(i + 1);
  }
  return true;
}

void UTierkeyUtils::InsertTreeNode(TierkeyTreeNode* node, UInt16 parentID) {
  if (node == nullptr || node == sTreeRootNode) {
    return;
  }
  if (sTreeRootNode == nullptr) {
    sTreeRootNode = node;
    return;
  }
  TierkeyTreeNode* parent = FindParentNode(sTreeRootNode, parentID);
  if (parent == nullptr) {
    node->fSibling = sTreeRootNode->fSibling;
    sTreeRootNode->fSibling = node;
    return;
  }
  // A child linked after loading is one the parent's compiled level does not know.
  parent->fLevel = nullptr;
  if (parent->fChild == nullptr) {
    parent->fChild = node;
    return;
  }
  TierkeyTreeNode* last = parent->fChild;
  while (last->fSibling != nullptr) {
    last = last->fSibling;
  }
  last->fSibling = node;
}

TierkeyTreeNode* UTierkeyUtils::FindParentNode(TierkeyTreeNode* start, UInt16 id) {
  // Depth first: a node, its children's subtree, then its next siblings.
  std::vector<TierkeyTreeNode*> pending;
  TierkeyTreeNode* node = start;
  while (node != nullptr || !pending.empty()) {
    if (node == nullptr) {
      node = pending.back();
      pending.pop_back();
    }
    if (node->fTierkey == id) {
      return node;
    }
    if (node->fSibling != nullptr) {
      pending.push_back(node->fSibling);
    }
    node = node->fChild;
  }
  return nullptr;
}

bool UTierkeyUtils::ArraySearch(const UInt16* array, UInt16 count, UInt16 key, UInt16& index) {
  for (UInt16 i = 0; i < count; ++i) {
    if (array[i] == key) {
      index = i;
      return true;
    }
  }
  return false;
}

UInt16 UTierkeyUtils::SearchHash(UInt16 id) {
  if (!sHash || !sEntryOfID) {
    return kNoIndex;
  }
  const UInt16 i = sEntryOfID[id];
  return i < sCount ? i : kNoIndex;
}

// ---- classification ----

UInt16 UTierkeyUtils::Classify(UInt8 mediaType, UInt8 physMedium, const UInt8* data,
                                UInt16 length, UInt32* outNetwork) {
  if (data == nullptr) {
    return 0;
  }
  const TierkeyTreeNode* node = nullptr;
  OffsetShift shift;
  UInt32 skipped = 0;
  if (physMedium == 1) {
    if (length <= 4) {
      return 0;
    }
    data += 4;
    length = UInt16(length - 4);
    skipped = 4;
    node = s80211Root;
    if (length >= 2 && (data[0] & 0x0C) == 0x08 && (data[1] & 3) == 3) {
      shift = {24, 6};
    }
  } else if (physMedium == 0 && mediaType == 1) {
    node = sTokenRingRoot;
    if (length >= 15 && (data[8] & 0x80) != 0) {
      shift = {14, UInt16(data[14] & 0x1F)};
    }
  } else if (physMedium == 0 && mediaType == 0) {
    if (length >= 14) {
      node = BigEndian::Load16(data + 12) > 1500 ? sEType2Root : sIEEE8023Root;
    }
  }

  UInt16 best = 0;
  UInt32 base = kNoBase;
  UInt32 network = kNoBase;
  // The bytes the tests may reach: the frame, ended early by a datagram's length.
  UInt32 end = length;
  const TierkeyTreeNode* parent = nullptr;
  while (node != nullptr) {
    // The first of the level's nodes that matches, in table order: from the parent's
    // compiled level, or from the nodes' match data (the roots, a level with a child linked
    // after loading, and offsets moved by a routing field or a fourth address).
    if (parent != nullptr && parent->fLevel != nullptr && shift.by == 0) {
      const TierkeyLevel::Child* child = MatchLevel(*parent->fLevel, data, end, base);
      if (child == nullptr) {
        break;
      }
      if (child->operation) {
        base = RunOperation(child->node->fMatch, data, &end, shift, base, &network);
      }
      best = child->id;
      parent = child->node;
      node = parent->fChild;
      continue;
    }
    const TierkeyTreeNode* hit = nullptr;
    for (; node != nullptr && hit == nullptr; node = node->fSibling) {
      if (NodeMatches(node, data, UInt16(end), shift, base)) hit = node;
    }
    if (hit == nullptr) {
      break;
    }
    if (hit->fMatchLength >= 4 && hit->fMatch[0] != kOpNone) {
      base = RunOperation(hit->fMatch, data, &end, shift, base, &network);
    }
    best = hit->fTierkey;
    parent = hit;
    node = hit->fChild;
  }
  if (outNetwork != nullptr) {
    *outNetwork = network < length ? network + skipped : kNoBase;
  }
  return best;
}

UInt16 UTierkeyUtils::GetPacketTierkey(UInt8 mediaType, UInt8 physMedium, UInt8,
                                       const UInt8* data, UInt16 length) {
  return Classify(mediaType, physMedium, data, length, nullptr);
}

bool UTierkeyUtils::GetTunnelledNetwork(UInt8 mediaType, UInt8 physMedium, const UInt8* data,
                                        UInt16 length, UInt16& outOffset) {
  UInt32 network = kNoBase;
  Classify(mediaType, physMedium, data, length, &network);
  if (network >= length) {
    return false;
  }
  outOffset = UInt16(network);
  return true;
}

// ---- lookups ----

bool UTierkeyUtils::GetParentID(UInt16 id, UInt16& outParent) {
  const UInt16 i = SearchHash(id);
  if (i == kNoIndex) {
    return false;
  }
  outParent = sHash[i].fParent;
  return true;
}

UInt16 UTierkeyUtils::GetParentID(UInt16 id) {
  UInt16 parent = 0;
  return GetParentID(id, parent) ? parent : 0;
}

bool UTierkeyUtils::GetNameID(UInt16 id, UInt16& outNameID) {
  const UInt16 i = SearchHash(id);
  if (i == kNoIndex) {
    return false;
  }
  outNameID = sHash[i].fNameID;
  return true;
}

UInt16 UTierkeyUtils::GetNameID(UInt16 id) {
  UInt16 nameID = 0;
  return GetNameID(id, nameID) ? nameID : 0;
}

bool UTierkeyUtils::GetDescriptionID(UInt16 id, UInt16& outDescriptionID) {
  const UInt16 i = SearchHash(id);
  if (i == kNoIndex) {
    return false;
  }
  outDescriptionID = sHash[i].fDescriptionID;
  return true;
}

UInt16 UTierkeyUtils::GetDescriptionID(UInt16 id) {
  UInt16 descriptionID = 0;
  return GetDescriptionID(id, descriptionID) ? descriptionID : 0;
}

bool UTierkeyUtils::GetName(UInt16 id, int which, char* out) {
  if (out == nullptr) {
    return false;
  }
  out[0] = '\0';
  UInt16 nameID = 0;
  UInt16 index = 0;
  if (!GetNameID(id, nameID) || !ArraySearch(sNameIDs.get(), sNameCount, nameID, index)) {
    return false;
  }
  // Positions were checked when the names were loaded.
  const UInt8* d = sNameData.get();
  UInt32 pos = sNamePositions[index];
  for (int s = 0; s < which; ++s) {
    pos += 2 + BigEndian::Load16(d + pos);
  }
  const UInt32 length = std::min<UInt32>(BigEndian::Load16(d + pos), kMaxNameLength);
  std::memcpy(out, d + pos + 2, length);
  out[length] = '\0';
  return true;
}

bool UTierkeyUtils::GetShortName(UInt16 id, char* out) { return GetName(id, 0, out); }
bool UTierkeyUtils::GetHierarchicalName(UInt16 id, char* out) { return GetName(id, 1, out); }
bool UTierkeyUtils::GetLongName(UInt16 id, char* out) { return GetName(id, 2, out); }

bool UTierkeyUtils::GetDescription(UInt16 id, char* out) {
  if (out == nullptr) {
    return false;
  }
  out[0] = '\0';
  // The walk is bounded so that a parent cycle in the tables cannot hang it.
  for (UInt32 steps = 0; out[0] == '\0' && id != 0 && steps <= sCount; ++steps) {
    UInt16 descriptionID = 0;
    UInt16 index = 0;
    if (GetDescriptionID(id, descriptionID) &&
        ArraySearch(sDescriptionIDs.get(), sDescriptionCount, descriptionID, index)) {
      const UInt32 at = sDescriptionPositions[index];
      const bool found = WithResource(kDescriptionType, [&](const UInt8* data, UInt32 size) {
        if (at + 2 > size) {
          return true;
        }
        const UInt32 length = BigEndian::Load16(data + at);
        if (length != 0 && at + 2 + length <= size) {
          const UInt32 n = std::min(length, kMaxDescriptionLength);
          std::memcpy(out, data + at + 2, n);
          out[n] = '\0';
        }
        return true;
      });
      if (!found) {
        return false;
      }
    }
    id = GetParentID(id);
  }
  return out[0] != '\0';
}

UInt32 UTierkeyUtils::GetColor(UInt16 id) {
  UInt8 c = 0;
  for (UInt32 steps = 0; id != 0 && steps <= sCount; ++steps) {
    const UInt16 i = SearchHash(id);
    if (i == kNoIndex) {
      break;
    }
    c = sHash[i].fColorIndex;
    if (c > 23) {
      c = 0;
    }
    if (c != 0) {
      break;
    }
    id = sHash[i].fParent;
  }
  return s_ColorTable[c];
}

UInt16 UTierkeyUtils::GetDepth(UInt16 id) {
  UInt16 depth = 1;
  for (UInt32 steps = 0; steps <= sCount; ++steps) {
    id = GetParentID(id);
    if (id == 0) {
      break;
    }
    ++depth;
  }
  return depth;
}

bool UTierkeyUtils::IsDescendentOf(UInt16 id, UInt16 ancestor) {
  if (id == 0 || ancestor == 0) {
    return false;
  }
  for (UInt32 steps = 0; id != 0 && steps <= sCount; ++steps) {
    if (id == ancestor) {
      return true;
    }
    id = GetParentID(id);
  }
  return false;
}

// The ID is taken as a full int: va_start on a parameter that undergoes promotion is undefined.
UInt16 UTierkeyUtils::IsDescendentOfAny(UInt32 id, ...) {
  UInt16 current = UInt16(id);
  for (UInt32 steps = 0; current != 0 && steps <= sCount; ++steps) {
    va_list list;
    va_start(list, id);
    for (int entry = va_arg(list, int); entry != 0; entry = va_arg(list, int)) {
      if (UInt16(entry) == current) {
        va_end(list);
        return current;
      }
    }
    va_end(list);
    current = GetParentID(current);
  }
  return 0;
}

SInt16 UTierkeyUtils::IsDescendentOfAnyArray(UInt16 id, const UInt16* array, SInt16 count) {
  if (array == nullptr) {
    return -1;
  }
  for (UInt32 steps = 0; id != 0 && steps <= sCount; ++steps) {
    for (SInt16 i = 0; i < count; ++i) {
      if (array[i] == id) {
        return i;
      }
    }
    id = GetParentID(id);
  }
  return -1;
}
