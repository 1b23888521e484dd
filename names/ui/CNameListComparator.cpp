#include "names/ui/CNameListComparator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameSubTable.h"
#include "names/ui/CNameListItem.h"
#include "ui/CTreeListItem.h"
#include "platform/toolbox/TextUtils.h"

namespace {

// The fold RelString applies without case or diacritic sensitivity, one byte at a time,
// so that names compare in place without becoming Pascal strings first.
const std::array<UInt8, 256>& FoldTable() {
  static const std::array<UInt8, 256> table = [] {
    std::array<UInt8, 256> folds{};
    for (int c = 0; c < 256; ++c) {
      Str255 one = {1, UInt8(c)};
      UpperString(one, false);
      folds[size_t(c)] = one[1];
    }
    return folds;
  }();
  return table;
}

// RelString (not case or diacritic sensitive) of two NUL-terminated names.
SInt32 CompareNames(const char* inA, const char* inB) {
  const std::array<UInt8, 256>& fold = FoldTable();
  for (;; ++inA, ++inB) {
    const UInt8 a = fold[UInt8(*inA)];
    const UInt8 b = fold[UInt8(*inB)];
    if (*inA == 0 || *inB == 0) {
      return *inA == 0 ? (*inB == 0 ? 0 : -1) : 1;
    }
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
}

// True when the fold treats the bytes below 0x80 as ASCII upper-casing does: a to z
// become A to Z, the others stay.
bool FoldIsAsciiUpper() {
  static const bool sAscii = [] {
    const std::array<UInt8, 256>& fold = FoldTable();
    for (int c = 0; c < 0x80; ++c) {
      if (fold[size_t(c)] != ((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c)) return false;
    }
    return true;
  }();
  return sAscii;
}

// Eight bytes as a word that compares, as an integer, as the bytes compare with memcmp.
UInt64 BigEndianWord(const UInt8* inBytes) {
  UInt64 word;
  std::memcpy(&word, inBytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// Eight ASCII bytes (each below 0x80) upper-cased at once: a to z lose 0x20.
UInt64 AsciiUpper(UInt64 inBytes) {
  constexpr UInt64 kOnes = 0x0101010101010101ULL;
  const UInt64 fromA = inBytes + kOnes * (0x80 - 'a');      // top bit set from 'a' on
  const UInt64 pastZ = inBytes + kOnes * (0x80 - 'z' - 1);  // top bit set past 'z'
  const UInt64 lower = fromA & ~pastZ & (kOnes * 0x80);
  return inBytes - (lower >> 2);
}

// The first sixteen bytes of a name field folded as CompareNames folds them, NULs from
// the name's end on, as two words that compare as the bytes do.
void FoldedWords(const char (&inName)[kNameFieldSize], UInt64& outHigh, UInt64& outLow) {
  static_assert(kNameFieldSize >= 16);
  std::array<UInt8, 16> bytes{};
  const size_t length = strnlen(inName, bytes.size());
  std::memcpy(bytes.data(), inName, length);
  UInt64 halves[2];
  std::memcpy(halves, bytes.data(), sizeof halves);
  if (((halves[0] | halves[1]) & 0x8080808080808080ULL) == 0 && FoldIsAsciiUpper()) {
    halves[0] = AsciiUpper(halves[0]);
    halves[1] = AsciiUpper(halves[1]);
    std::memcpy(bytes.data(), halves, sizeof halves);
  } else {
    const std::array<UInt8, 256>& fold = FoldTable();
    for (size_t i = 0; i < length; ++i) bytes[i] = fold[bytes[i]];
  }
  outHigh = BigEndianWord(bytes.data());
  outLow = BigEndianWord(bytes.data() + 8);
}

}  // namespace

// What one item sorts by, copied side by side: its kind, then words compared in turn
// (already reversed for a descending order) that decide whenever they differ; items
// with equal words, and those without (not exact), are compared in full.
struct CNameListComparator::SKey {
  UInt64 words[3];
  CNameListItem* item;
  UInt8 kind;
  bool exact;  // the words hold the whole of what the primary key compares
};

CNameListComparator::SKey CNameListComparator::KeyOf(CNameListItem* inItem) const {
  const bool descending = mSortOrder == kDescending;
  SKey key{};
  key.item = inItem;
  key.kind = descending ? UInt8(~inItem->GetItemType()) : inItem->GetItemType();
  // Groups have no copied value and an unreachable entry none at all: both are left to
  // the items.
  const SNameTableEntry* entry = inItem->IsGroup() ? nullptr : EntryOf(inItem);
  if (entry == nullptr) {
    return key;
  }
  key.exact = true;
  switch (mCompareBy) {
    case kByName:
      FoldedWords(entry->fName, key.words[0], key.words[1]);
      break;
    case kByType:
      // The name that follows a type always increases.
      key.words[0] = entry->fSpec.fType;
      FoldedWords(entry->fName, key.words[1], key.words[2]);
      if (descending) key.words[0] = ~key.words[0];
      return key;
    default: {
      std::array<UInt8, 16> value{};
      value[0] = entry->fSpec.fType;
      const UInt16 length = std::min<UInt16>(entry->fSpec.GetDataLength(), UInt16(value.size() - 1));
      std::memcpy(value.data() + 1, entry->fSpec.fData, length);
      key.words[0] = BigEndianWord(value.data());
      key.words[1] = BigEndianWord(value.data() + 8);
      break;
    }
  }
  if (descending) {
    key.words[0] = ~key.words[0];
    key.words[1] = ~key.words[1];
  }
  return key;
}

namespace {

// The key's bytes in order of significance: kind, exact, then the words from the high
// byte down.
constexpr int kKeyBytes = 2 + 3 * 8;

template <typename Key>
UInt8 KeyByte(const Key& inKey, int inByte) {
  if (inByte == 0) return inKey.kind;
  if (inByte == 1) return inKey.exact ? 1 : 0;
  const int word = (inByte - 2) / 8;
  const int shift = 56 - 8 * ((inByte - 2) % 8);
  return UInt8(inKey.words[word] >> shift);
}

template <typename Key>
auto KeyHead(const Key& inKey) {
  return std::tuple(inKey.kind, inKey.exact, inKey.words[0], inKey.words[1], inKey.words[2]);
}

// The first byte from inByte on which the keys differ (kKeyBytes when they are all
// equal), found in one pass: the bytes before it need no pass of their own.
template <typename Key>
int FirstDifferingByte(const Key* inBegin, const Key* inEnd, int inByte) {
  if (inBegin == inEnd) return kKeyBytes;
  Key all = *inBegin;
  Key any = *inBegin;
  for (const Key* k = inBegin; k != inEnd; ++k) {
    all.kind &= k->kind;
    any.kind |= k->kind;
    all.exact = all.exact && k->exact;
    any.exact = any.exact || k->exact;
    for (size_t w = 0; w < 3; ++w) {
      all.words[w] &= k->words[w];
      any.words[w] |= k->words[w];
    }
  }
  int byte = inByte;
  while (byte < kKeyBytes && KeyByte(all, byte) == KeyByte(any, byte)) ++byte;
  return byte;
}

template <typename Key>
void RadixSort(Key* inBegin, Key* inEnd, int inByte, std::vector<Key>& ioScratch);

// One byte's pass of RadixSort: the keys counted and moved into buckets by the byte
// (inByteOf picks it), then each bucket sorted by the bytes after it.
template <typename Key, typename ByteOf>
void RadixPass(Key* inBegin, Key* inEnd, int inByte, std::vector<Key>& ioScratch, ByteOf inByteOf) {
  const ptrdiff_t count = inEnd - inBegin;
  std::array<UInt32, 256> sizes{};
  for (const Key* k = inBegin; k != inEnd; ++k) ++sizes[inByteOf(*k)];
  if (sizes[inByteOf(*inBegin)] == UInt32(count)) {
    // One value throughout: the next byte on which the keys differ decides.
    RadixSort(inBegin, inEnd, FirstDifferingByte(inBegin, inEnd, inByte + 1), ioScratch);
    return;
  }
  std::array<UInt32, 256> next{};
  for (size_t v = 1; v < 256; ++v) next[v] = next[v - 1] + sizes[v - 1];
  ioScratch.resize(size_t(count));
  for (const Key* k = inBegin; k != inEnd; ++k) ioScratch[next[inByteOf(*k)]++] = *k;
  std::copy(ioScratch.begin(), ioScratch.begin() + count, inBegin);
  Key* bucket = inBegin;
  for (size_t v = 0; v < 256; ++v) {
    if (sizes[v] > 1) RadixSort(bucket, bucket + sizes[v], inByte + 1, ioScratch);
    bucket += sizes[v];
  }
}

// Sorts the keys by their bytes from inByte on, most significant first (the bytes before
// it are equal), a byte at a time; runs below a few dozen keys by comparison. Keys left
// with equal bytes stay together.
template <typename Key>
void RadixSort(Key* inBegin, Key* inEnd, int inByte, std::vector<Key>& ioScratch) {
  constexpr ptrdiff_t kSmall = 256;
  if (inEnd - inBegin < kSmall || inByte >= kKeyBytes) {
    std::sort(inBegin, inEnd, [](const Key& a, const Key& b) { return KeyHead(a) < KeyHead(b); });
    return;
  }
  if (inByte == 0) {
    RadixPass(inBegin, inEnd, inByte, ioScratch, [](const Key& k) { return k.kind; });
  } else if (inByte == 1) {
    RadixPass(inBegin, inEnd, inByte, ioScratch, [](const Key& k) { return UInt8(k.exact ? 1 : 0); });
  } else {
    const int word = (inByte - 2) / 8;
    const int shift = 56 - 8 * ((inByte - 2) % 8);
    RadixPass(inBegin, inEnd, inByte, ioScratch, [word, shift](const Key& k) { return UInt8(k.words[word] >> shift); });
  }
}

}  // namespace

std::vector<CTreeListItem*> CNameListComparator::SortedItems(const std::vector<CNameListItem*>& inItems) const {
  std::vector<SKey> keys;
  keys.reserve(inItems.size());
  for (CNameListItem* item : inItems) {
    if (item != nullptr) keys.push_back(KeyOf(item));
  }
  // By the copied bytes first, then each run they do not decide (equal words, or items
  // without them: the groups) by the items in full.
  std::vector<SKey> scratch;
  RadixSort(keys.data(), keys.data() + keys.size(), FirstDifferingByte(keys.data(), keys.data() + keys.size(), 0),
            scratch);
  for (auto run = keys.begin(); run != keys.end();) {
    auto end = run + 1;
    while (end != keys.end() && KeyHead(*end) == KeyHead(*run)) ++end;
    if (end - run > 1) {
      std::sort(run, end, [this](const SKey& a, const SKey& b) { return CompareItems(a.item, b.item, mCompareBy) < 0; });
    }
    run = end;
  }
  std::vector<CTreeListItem*> sorted;
  sorted.reserve(keys.size());
  for (const SKey& key : keys) sorted.push_back(key.item);
  return sorted;
}

CNameListComparator::CNameListComparator(CNameTable& inTable, CNameSubTable& inSubTable)
    : mTable(inTable), mSubTable(inSubTable) {}

std::unique_ptr<LComparator> CNameListComparator::Clone() const {
  auto copy = std::make_unique<CNameListComparator>(mTable, mSubTable);
  copy->mCompareBy = mCompareBy;
  copy->mSortOrder = mSortOrder;
  return copy;
}

const SNameTableEntry* CNameListComparator::EntryOf(const CNameListItem* inItem) const {
  SNameTableEntry* entry = nullptr;
  return mSubTable.IndexToEntryPtr(inItem->GetIndex(), entry) ? entry : nullptr;
}

const char* CNameListComparator::NameOf(const CNameListItem* inItem, char* ioGroupName) const {
  if (inItem->IsGroup()) {
    mSubTable.GetNthGroupName(UInt32(inItem->GetIndex()), ioGroupName);
    return ioGroupName;
  }
  const SNameTableEntry* entry = EntryOf(inItem);
  return entry != nullptr ? entry->fName : nullptr;
}

SInt32 CNameListComparator::CompareSpec(const CMediaSpec& inX, const CMediaSpec& inY) {
  if (inX.fType != inY.fType) {
    return SInt32(inX.fType) - SInt32(inY.fType);
  }
  const UInt16 length = inX.GetDataLength();
  for (UInt16 i = 0; i < length; ++i) {
    if (inX.fData[i] != inY.fData[i]) {
      return SInt32(inX.fData[i]) - SInt32(inY.fData[i]);
    }
  }
  if (inX.fMask == inY.fMask) {
    return 0;
  }
  return inX.fMask < inY.fMask ? -1 : 1;
}

SInt32 CNameListComparator::Primary(const CNameListItem* inA, const CNameListItem* inB, UInt8 inBy) const {
  const SInt32 typeOrder = SInt32(inA->GetItemType()) - SInt32(inB->GetItemType());
  if (typeOrder != 0) {
    return typeOrder;  // groups first
  }
  switch (inBy) {
    case kByName: {
      char groupA[kNameFieldSize];
      char groupB[kNameFieldSize];
      const char* a = NameOf(inA, groupA);
      const char* b = NameOf(inB, groupB);
      if (a == nullptr || b == nullptr) {
        SignalText_("CNameListComparator: no entry");
        return 0;
      }
      return CompareNames(a, b);
    }
    case kByType: {
      if (inA->IsGroup()) {
        return 0;
      }
      const SNameTableEntry* a = EntryOf(inA);
      const SNameTableEntry* b = EntryOf(inB);
      if (a == nullptr || b == nullptr) {
        return 0;
      }
      return SInt32(a->fSpec.fType) - SInt32(b->fSpec.fType);
    }
    default: {
      if (inA->IsGroup()) {
        char a[kNameFieldSize];
        char b[kNameFieldSize];
        const SInt32 byName = stricmp(NameOf(inA, a), NameOf(inB, b));
        return byName != 0 ? byName : inA->GetIndex() - inB->GetIndex();
      }
      const SNameTableEntry* a = EntryOf(inA);
      const SNameTableEntry* b = EntryOf(inB);
      if (a == nullptr || b == nullptr) {
        return 0;
      }
      const SInt32 bySpec = CompareSpec(a->fSpec, b->fSpec);
      return bySpec != 0 ? bySpec : inB->GetIndex() - inA->GetIndex();
    }
  }
}

SInt32 CNameListComparator::CompareItems(const CNameListItem* inA, const CNameListItem* inB, UInt8 inBy) const {
  SInt32 result = Primary(inA, inB, inBy);
  if (result == 0) {
    if (inBy != kByName && inBy != kByType) {
      // The last resort is where the items live; it keeps the order total.
      return inB < inA ? -1 : (inA < inB ? 1 : 0);
    }
    // Negated once inside and once more below: the secondary key always sorts ascending.
    result = CompareItems(inA, inB, inBy == kByName ? kByValue : kByName);
  }
  return mSortOrder == kDescending ? -result : result;
}

SInt32 CNameListComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const {
  const auto* a = *static_cast<const CNameListItem* const*>(inItemOne);
  const auto* b = *static_cast<const CNameListItem* const*>(inItemTwo);
  if (a == nullptr || b == nullptr) {
    return 0;
  }
  return CompareItems(a, b, mCompareBy);
}

bool CNameListComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const {
  const auto* a = *static_cast<const CNameListItem* const*>(inItemOne);
  const auto* b = *static_cast<const CNameListItem* const*>(inItemTwo);
  if (a == b) {
    return true;
  }
  if (a == nullptr || b == nullptr || a->GetItemType() != b->GetItemType()) {
    return false;
  }
  return a->GetIndex() == b->GetIndex();
}
