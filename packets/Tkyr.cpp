#include "packets/Tkyr.h"

#include <algorithm>
#include <bit>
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
std::unique_ptr<TierkeyChildIndex[]> UTierkeyUtils::sIndexes;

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
// Geneve or ERSPAN header, which becomes the base of the relative offsets below it, or the
// start of a tunnelled network header. Bytes 1 and 2 give the header's offset as a term
// does.
enum : UInt8 { kOpNone = 0, kOpGRE = 1, kOpGeneve = 2, kOpERSPAN = 3, kOpNetwork = 4 };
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

// Runs a matched node's operation: the new base, or in *network the start of a tunnelled
// network header.
UInt32 RunOperation(const UInt8* m, const UInt8* data, UInt32 length, OffsetShift shift,
                    UInt32 base, UInt32* network) {
  const UInt32 at = TermOffset(m + 1, shift, base);
  switch (m[0]) {
    case kOpGRE: {
      const UInt32 n = GreLength(data, length, at);
      return n != 0 ? at + n : kNoBase;
    }
    case kOpGeneve:
      return at < length ? at + 8 + 4 * UInt32(data[at] & 0x3F) : kNoBase;
    case kOpERSPAN:
      return ErspanPayload(data, length, at);
    case kOpNetwork:
      if (network != nullptr) *network = at;
      return base;
    default:
      return base;
  }
}

}  // namespace

// The children of one node, up to 64, with the values of the word at one of two offsets
// that each can hold: a child all of whose groups test that word whole is a candidate only
// when the frame's word has one of its values; the others are always candidates.
struct TierkeyChildIndex {
  UInt16 offsets[2] = {0, 0};
  UInt8 count = 0;
  const TierkeyTreeNode* children[64] = {};
  UInt64 always = 0;
  // (offset slot << 16 | value, children) sorted by the key.
  std::vector<std::pair<UInt32, UInt64>> keys;
};

namespace {

// The absolute offsets at which a group tests a whole big-endian word (a byte at o and at
// o + 1, full masks), with the word's value.
template <typename Visit>
void ForEachWordTest(const UInt8* terms, UInt8 count, Visit visit) {
  for (UInt8 a = 0; a < count; ++a) {
    const UInt8* hi = terms + 4 * a;
    if ((hi[0] & kRelative) != 0 || hi[2] != 0xFF) continue;
    const UInt32 at = (UInt32(hi[0] & 0xE0) << 3) | hi[1];
    for (UInt8 b = 0; b < count; ++b) {
      const UInt8* lo = terms + 4 * b;
      if ((lo[0] & kRelative) == 0 && lo[2] == 0xFF &&
          ((UInt32(lo[0] & 0xE0) << 3) | lo[1]) == at + 1) {
        visit(UInt16(at), UInt16((hi[3] << 8) | lo[3]));
      }
    }
  }
}

// Calls visit(terms, count) for each group of a node's match data.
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

const TierkeyTreeNode* IndexedMatch(const TierkeyChildIndex& index, const UInt8* data,
                                    UInt16 length, OffsetShift shift, UInt32 base) {
  UInt64 candidates = index.always;
  for (UInt32 slot = 0; slot < 2; ++slot) {
    const UInt32 at = index.offsets[slot];
    if (at + 1 >= length) continue;
    const UInt32 key = (slot << 16) | (UInt32(data[at]) << 8) | data[at + 1];
    const auto found = std::lower_bound(
        index.keys.begin(), index.keys.end(), key,
        [](const std::pair<UInt32, UInt64>& entry, UInt32 k) { return entry.first < k; });
    if (found != index.keys.end() && found->first == key) candidates |= found->second;
  }
  while (candidates != 0) {
    const TierkeyTreeNode* child = index.children[std::countr_zero(candidates)];
    candidates &= candidates - 1;
    if (NodeMatches(child, data, length, shift, base)) return child;
  }
  return nullptr;
}

}  // namespace

void UTierkeyUtils::BuildChildIndexes() {
  sIndexes.reset(new TierkeyChildIndex[sCount]);
  for (UInt16 i = 0; i < sCount; ++i) {
    TierkeyTreeNode& parent = sNodes[i];
    TierkeyChildIndex& index = sIndexes[i];
    UInt32 count = 0;
    for (const TierkeyTreeNode* c = parent.fChild; c != nullptr; c = c->fSibling) ++count;
    if (count < 8 || count > 64) continue;
    // The two offsets whole words are tested at most often.
    std::vector<std::pair<UInt32, UInt16>> uses;  // (groups, offset)
    for (const TierkeyTreeNode* c = parent.fChild; c != nullptr; c = c->fSibling) {
      ForEachGroup(c, [&](const UInt8* terms, UInt8 n) {
        ForEachWordTest(terms, n, [&](UInt16 at, UInt16) {
          auto it = std::find_if(uses.begin(), uses.end(), [&](auto& u) { return u.second == at; });
          if (it == uses.end()) uses.push_back({1, at}); else ++it->first;
        });
      });
    }
    if (uses.empty()) continue;
    std::stable_sort(uses.begin(), uses.end(), [](auto& a, auto& b) { return a.first > b.first; });
    index.offsets[0] = uses[0].second;
    index.offsets[1] = uses.size() > 1 ? uses[1].second : uses[0].second;
    UInt32 keyed = 0;
    std::vector<std::pair<UInt32, UInt64>> keys;
    for (const TierkeyTreeNode* c = parent.fChild; c != nullptr; c = c->fSibling) {
      const UInt64 bit = UInt64(1) << index.count;
      index.children[index.count++] = c;
      std::vector<UInt32> own;
      bool every = true;
      const bool any = ForEachGroup(c, [&](const UInt8* terms, UInt8 n) {
        bool found = false;
        ForEachWordTest(terms, n, [&](UInt16 at, UInt16 value) {
          for (UInt32 slot = 0; slot < 2 && !found; ++slot) {
            if (at == index.offsets[slot]) {
              own.push_back((slot << 16) | value);
              found = true;
            }
          }
        });
        every = every && found;
      });
      if (!any || !every) {
        index.always |= bit;
        continue;
      }
      ++keyed;
      for (UInt32 key : own) keys.push_back({key, bit});
    }
    if (keyed < 4) {
      index = TierkeyChildIndex{};
      continue;
    }
    std::sort(keys.begin(), keys.end());
    for (const auto& k : keys) {
      if (!index.keys.empty() && index.keys.back().first == k.first) {
        index.keys.back().second |= k.second;
      } else {
        index.keys.push_back(k);
      }
    }
    parent.fIndex = &index;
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
  sIndexes.reset();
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
  BuildChildIndexes();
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
  // A child linked after loading is one the parent's index does not know.
  parent->fIndex = nullptr;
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
  const TierkeyTreeNode* parent = nullptr;
  while (node != nullptr) {
    // The first of the level's nodes that matches, in table order.
    const TierkeyTreeNode* hit = nullptr;
    if (parent != nullptr && parent->fIndex != nullptr && shift.by == 0) {
      hit = IndexedMatch(*parent->fIndex, data, length, shift, base);
    } else {
      for (; node != nullptr && hit == nullptr; node = node->fSibling) {
        if (NodeMatches(node, data, length, shift, base)) hit = node;
      }
    }
    if (hit == nullptr) {
      break;
    }
    if (hit->fMatchLength >= 4 && hit->fMatch[0] != kOpNone) {
      base = RunOperation(hit->fMatch, data, length, shift, base, &network);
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

UInt16 UTierkeyUtils::IsDescendentOfAny(UInt16 id, ...) {
  for (UInt32 steps = 0; id != 0 && steps <= sCount; ++steps) {
    va_list list;
    va_start(list, id);
    for (int entry = va_arg(list, int); entry != 0; entry = va_arg(list, int)) {
      if (UInt16(entry) == id) {
        va_end(list);
        return id;
      }
    }
    va_end(list);
    id = GetParentID(id);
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
