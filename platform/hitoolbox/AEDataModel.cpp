/*
 * Implements descriptors as a type code plus a Handle holding a copy of the bytes, and lists as
 * typeAEList descriptors whose handle packs items. Each list call decodes the whole handle with
 * ReadList, edits the vector, and builds a fresh handle with WriteList. Reading an item passes it
 * through Coerce, which copies bytes unchanged for matching or wildcard types and converts FSSpec
 * and FSRef records through the file calls. Every descriptor produced owns a new handle, which
 * AEDisposeDesc frees.
 */
#include "platform/hitoolbox/AEDataModel.h"

#include <cstring>
#include <vector>

#include "platform/toolbox/MacMemory.h"

// A list's data is a run of items, each a DescType, a Size and the bytes, in host order:
// it never leaves the process.

namespace {

struct Item {
  DescType type;
  std::vector<UInt8> bytes;
};

// A null handle gives an empty list. Decoding stops at the first header that does not fit, or
// whose size is negative or runs past the end; trailing bytes are ignored. memcpy is used because
// items are packed without alignment.
std::vector<Item> ReadList(const AEDesc& list) {
  std::vector<Item> items;
  if (list.dataHandle == nullptr) return items;
  const Size total = GetHandleSize(list.dataHandle);
  const UInt8* p = reinterpret_cast<const UInt8*>(*list.dataHandle);
  Size at = 0;
  while (at + Size(sizeof(DescType) + sizeof(Size)) <= total) {
    Item item{};
    Size size = 0;
    std::memcpy(&item.type, p + at, sizeof item.type);
    std::memcpy(&size, p + at + sizeof item.type, sizeof size);
    at += Size(sizeof item.type + sizeof size);
    if (size < 0 || at + size > total) break;
    item.bytes.assign(p + at, p + at + size);
    at += size;
    items.push_back(std::move(item));
  }
  return items;
}

// The full new handle is built before the old one is disposed, so on memFullErr the list is left
// unchanged. No items gives a zero-length handle.
OSErr WriteList(AEDesc& list, const std::vector<Item>& items) {
  Size total = 0;
  for (const Item& item : items) total += Size(sizeof(DescType) + sizeof(Size) + item.bytes.size());
  Handle h = NewHandle(total);
  if (h == nullptr) return memFullErr;
  UInt8* p = reinterpret_cast<UInt8*>(*h);
  for (const Item& item : items) {
    const Size size = Size(item.bytes.size());
    std::memcpy(p, &item.type, sizeof item.type);
    std::memcpy(p + sizeof item.type, &size, sizeof size);
    p += sizeof item.type + sizeof size;
    if (size > 0) std::memcpy(p, item.bytes.data(), size_t(size));
    p += size;
  }
  if (list.dataHandle != nullptr) DisposeHandle(list.dataHandle);
  list.dataHandle = h;
  return noErr;
}

// The FSSpec and FSRef paths require the exact record size; any other size or pair falls through
// to errAECoercionFail.
OSErr Coerce(DescType from, const void* data, Size size, DescType to, std::vector<UInt8>& out) {
  const auto* bytes = static_cast<const UInt8*>(data);
  if (from == to || to == typeWildCard) {
    out.assign(bytes, bytes + size);
    return noErr;
  }
  if (from == typeFSS && to == typeFSRef && size == Size(sizeof(FSSpec))) {
    FSSpec spec;
    std::memcpy(&spec, data, sizeof spec);
    FSRef ref{};
    const OSErr err = FSpMakeFSRef(&spec, &ref);
    if (err != noErr) return err;
    out.assign(reinterpret_cast<const UInt8*>(&ref), reinterpret_cast<const UInt8*>(&ref) + sizeof ref);
    return noErr;
  }
  if (from == typeFSRef && to == typeFSS && size == Size(sizeof(FSRef))) {
    FSRef ref;
    std::memcpy(&ref, data, sizeof ref);
    FSSpec spec{};
    // whichInfo 0 asks for no catalog fields, only the FSSpec.
    const OSErr err = FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr);
    if (err != noErr) return err;
    out.assign(reinterpret_cast<const UInt8*>(&spec), reinterpret_cast<const UInt8*>(&spec) + sizeof spec);
    return noErr;
  }
  return errAECoercionFail;
}

}  // namespace

// typeNull gets no handle and its data is ignored; a zero size gives a zero-length handle.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
  if (result == nullptr || dataSize < 0 || (dataPtr == nullptr && dataSize > 0)) return paramErr;
  result->descriptorType = typeCode;
  result->dataHandle = nullptr;
  if (typeCode == typeNull) return noErr;
  Handle h = NewHandle(dataSize);
  if (h == nullptr) return memFullErr;
  if (dataSize > 0) std::memcpy(*h, dataPtr, size_t(dataSize));
  result->dataHandle = h;
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* theAEDesc) {
  if (theAEDesc == nullptr) return paramErr;
  if (theAEDesc->dataHandle != nullptr) DisposeHandle(theAEDesc->dataHandle);
  *theAEDesc = AEDesc{};
  return noErr;
}

// Copies the bytes into a new handle, so each copy is disposed separately.
OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result) {
  if (theAEDesc == nullptr || result == nullptr) return paramErr;
  const Size size = AEGetDescDataSize(theAEDesc);
  return AECreateDesc(theAEDesc->descriptorType, size > 0 ? *theAEDesc->dataHandle : nullptr, size, result);
}

Size AEGetDescDataSize(const AEDesc* theAEDesc) {
  if (theAEDesc == nullptr || theAEDesc->dataHandle == nullptr) return 0;
  return GetHandleSize(theAEDesc->dataHandle);
}

// Copies min(size, maximumSize) bytes without reporting a shortfall; AEGetDescDataSize gives the
// full size. A maximumSize of zero or less copies nothing.
OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize) {
  if (theAEDesc == nullptr || (dataPtr == nullptr && maximumSize > 0)) return paramErr;
  const Size size = AEGetDescDataSize(theAEDesc);
  const Size n = size < maximumSize ? size : maximumSize;
  if (n > 0) std::memcpy(dataPtr, *theAEDesc->dataHandle, size_t(n));
  return noErr;
}

// result is reset first, so it is a null descriptor on failure. Every Coerce failure is reported
// as errAECoercionFail.
OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result) {
  if (theAEDesc == nullptr || result == nullptr) return paramErr;
  *result = AEDesc{};
  std::vector<UInt8> out;
  const Size size = AEGetDescDataSize(theAEDesc);
  const OSErr err = Coerce(theAEDesc->descriptorType, size > 0 ? *theAEDesc->dataHandle : nullptr, size, toType, out);
  if (err != noErr) return errAECoercionFail;
  const DescType type = toType == typeWildCard ? theAEDesc->descriptorType : toType;
  return AECreateDesc(type, out.data(), Size(out.size()), result);
}

// Factored lists and records are refused. A new list gets an empty handle rather than a null one.
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord, AEDescList* resultList) {
  if (resultList == nullptr || factoringPtr != nullptr || factoredSize != 0 || isRecord) return paramErr;
  resultList->descriptorType = typeAEList;
  resultList->dataHandle = nullptr;
  return WriteList(*resultList, {});
}

OSErr AECountItems(const AEDescList* theAEDescList, long* theCount) {
  if (theAEDescList == nullptr || theCount == nullptr) return paramErr;
  if (theAEDescList->descriptorType != typeAEList) return errAEWrongDataType;
  *theCount = long(ReadList(*theAEDescList).size());
  return noErr;
}

// Index 1 to n replaces that item; 0, negatives and anything past the end append. Example: with 2
// items, index 2 replaces the second, and 5 appends a third.
OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr, Size dataSize) {
  if (theAEDescList == nullptr || dataSize < 0 || (dataPtr == nullptr && dataSize > 0)) return paramErr;
  if (theAEDescList->descriptorType != typeAEList) return errAEWrongDataType;
  std::vector<Item> items = ReadList(*theAEDescList);
  Item item{typeCode, {}};
  const auto* bytes = static_cast<const UInt8*>(dataPtr);
  if (dataSize > 0) item.bytes.assign(bytes, bytes + dataSize);
  if (index <= 0 || size_t(index) > items.size()) {
    items.push_back(std::move(item));
  } else {
    items[size_t(index) - 1] = std::move(item);
  }
  return WriteList(*theAEDescList, items);
}

OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc) {
  if (theAEDesc == nullptr) return paramErr;
  const Size size = AEGetDescDataSize(theAEDesc);
  return AEPutPtr(theAEDescList, index, theAEDesc->descriptorType, size > 0 ? *theAEDesc->dataHandle : nullptr,
                  size);
}

// Out-of-range indexes give errAEBadListItem. The keyword is always reported as typeWildCard, and
// the result carries the item's own type only when typeWildCard was asked for.
OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                   AEDesc* result) {
  if (theAEDescList == nullptr || result == nullptr) return paramErr;
  *result = AEDesc{};
  if (theAEDescList->descriptorType != typeAEList) return errAEWrongDataType;
  const std::vector<Item> items = ReadList(*theAEDescList);
  if (index < 1 || size_t(index) > items.size()) return errAEBadListItem;
  const Item& item = items[size_t(index) - 1];
  std::vector<UInt8> out;
  if (Coerce(item.type, item.bytes.data(), Size(item.bytes.size()), desiredType, out) != noErr) {
    return errAECoercionFail;
  }
  if (theAEKeyword != nullptr) *theAEKeyword = typeWildCard;
  return AECreateDesc(desiredType == typeWildCard ? item.type : desiredType, out.data(), Size(out.size()), result);
}

// actualSize is the full coerced size, which may exceed maximumSize. The temporary descriptor is
// disposed after copying.
OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  AEDesc item;
  const OSErr err = AEGetNthDesc(theAEDescList, index, desiredType, theAEKeyword, &item);
  if (err != noErr) return err;
  if (typeCode != nullptr) *typeCode = item.descriptorType;
  if (actualSize != nullptr) *actualSize = AEGetDescDataSize(&item);
  const OSErr copied = AEGetDescData(&item, dataPtr, maximumSize);
  AEDisposeDesc(&item);
  return copied;
}
