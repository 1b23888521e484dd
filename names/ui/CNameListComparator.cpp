#include "names/ui/CNameListComparator.h"

#include <algorithm>
#include <cstring>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameSubTable.h"
#include "names/ui/CNameListItem.h"
#include "platform/toolbox/TextUtils.h"

namespace {

// Mac Roman name to a Pascal string for RelString.
void ToPascal(const char* inText, Str255 outText) {
  const size_t length = std::min<size_t>(std::strlen(inText), 255);
  outText[0] = UInt8(length);
  std::memcpy(outText + 1, inText, length);
}

}  // namespace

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

bool CNameListComparator::NameOf(const CNameListItem* inItem, char* outName) const {
  if (inItem->IsGroup()) {
    mSubTable.GetNthGroupName(UInt32(inItem->GetIndex()), outName);
    return true;
  }
  const SNameTableEntry* entry = EntryOf(inItem);
  if (entry == nullptr) {
    return false;
  }
  std::memcpy(outName, entry->fName, kNameFieldSize);
  outName[kNameFieldSize - 1] = 0;
  return true;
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
      char a[kNameFieldSize];
      char b[kNameFieldSize];
      if (!NameOf(inA, a) || !NameOf(inB, b)) {
        SignalText_("CNameListComparator: no entry");
        return 0;
      }
      Str255 pa, pb;
      ToPascal(a, pa);
      ToPascal(b, pb);
      return RelString(pa, pb, false, false);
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
        NameOf(inA, a);
        NameOf(inB, b);
        const SInt32 byName = stricmp(a, b);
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
