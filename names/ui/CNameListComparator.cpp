#include "names/ui/CNameListComparator.h"

#include <algorithm>
#include <array>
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

// The first bytes of a name folded as CompareNames folds them, NULs after its end.
std::array<UInt8, 16> FoldedPrefix(const char* inName) {
  std::array<UInt8, 16> prefix{};
  const std::array<UInt8, 256>& fold = FoldTable();
  for (size_t i = 0; i < prefix.size() && inName != nullptr && inName[i] != 0; ++i) {
    prefix[i] = fold[UInt8(inName[i])];
  }
  return prefix;
}

// Sixteen bytes as two words that compare, as integers, as the bytes compare with memcmp.
void BigEndianWords(const std::array<UInt8, 16>& inBytes, UInt64& outHigh, UInt64& outLow) {
  outHigh = 0;
  outLow = 0;
  for (size_t i = 0; i < 8; ++i) {
    outHigh = (outHigh << 8) | inBytes[i];
    outLow = (outLow << 8) | inBytes[i + 8];
  }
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
      BigEndianWords(FoldedPrefix(entry->fName), key.words[0], key.words[1]);
      break;
    case kByType:
      // The name that follows a type always increases.
      key.words[0] = entry->fSpec.fType;
      BigEndianWords(FoldedPrefix(entry->fName), key.words[1], key.words[2]);
      if (descending) key.words[0] = ~key.words[0];
      return key;
    default: {
      std::array<UInt8, 16> value{};
      value[0] = entry->fSpec.fType;
      const UInt16 length = std::min<UInt16>(entry->fSpec.GetDataLength(), UInt16(value.size() - 1));
      std::memcpy(value.data() + 1, entry->fSpec.fData, length);
      BigEndianWords(value, key.words[0], key.words[1]);
      break;
    }
  }
  if (descending) {
    key.words[0] = ~key.words[0];
    key.words[1] = ~key.words[1];
  }
  return key;
}

std::vector<CTreeListItem*> CNameListComparator::SortedItems(const std::vector<CNameListItem*>& inItems) const {
  std::vector<SKey> keys;
  keys.reserve(inItems.size());
  for (CNameListItem* item : inItems) {
    if (item != nullptr) keys.push_back(KeyOf(item));
  }
  // Sorted in three steps, each on less: small records by the first word alone; runs
  // with an equal first word by the whole key; runs the words do not decide (equal
  // words, or items without them: the groups) by the items in full.
  struct SFirst {
    UInt64 word;
    UInt32 key;
    UInt8 kind;
    bool exact;
  };
  std::vector<SFirst> order;
  order.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) order.push_back({keys[i].words[0], UInt32(i), keys[i].kind, keys[i].exact});
  const auto first = [](const SFirst& f) { return std::tuple(f.kind, f.exact, f.word); };
  std::sort(order.begin(), order.end(), [&](const SFirst& a, const SFirst& b) { return first(a) < first(b); });
  const auto head = [&](const SFirst& f) {
    const SKey& k = keys[f.key];
    return std::tuple(k.kind, k.exact, k.words[0], k.words[1], k.words[2]);
  };
  const auto whole = [&](const SFirst& a, const SFirst& b) {
    const auto ha = head(a);
    const auto hb = head(b);
    if (ha != hb) return ha < hb;
    return CompareItems(keys[a.key].item, keys[b.key].item, mCompareBy) < 0;
  };
  for (auto run = order.begin(); run != order.end();) {
    auto end = run + 1;
    while (end != order.end() && first(*end) == first(*run)) ++end;
    if (end - run > 1) std::sort(run, end, whole);
    run = end;
  }
  std::vector<CTreeListItem*> sorted;
  sorted.reserve(order.size());
  for (const SFirst& f : order) sorted.push_back(keys[f.key].item);
  return sorted;
}

CNameListComparator::CNameListComparator(CNameTable& inTable, CNameSubTable& inSubTable)
    : mTable(inTable), mSubTable(inSubTable) {}

LComparator* CNameListComparator::Clone() const {
  auto* copy = new CNameListComparator(mTable, mSubTable);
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
