// Apple Event descriptors as far as the choosers need them: a typed block of bytes, and
// a list of such blocks (the items a file chooser returns). File items are FSSpec or
// FSRef records in memory; one coerces to the other.
#pragma once

#include "platform/files/Files.h"
#include "platform/hitoolbox/CarbonEvents.h"  // typeWildCard
#include "platform/toolbox/MacTypes.h"

using DescType = ResType;
using AEKeyword = FourCharCode;

enum : DescType {
  typeNull = FOUR_CHAR_CODE("null"),
  typeAEList = FOUR_CHAR_CODE("list"),
  typeFSS = FOUR_CHAR_CODE("fss "),
  typeFSRef = FOUR_CHAR_CODE("fsrf"),
};

enum : OSErr {
  errAECoercionFail = -1700,
  errAEDescNotFound = -1701,
  errAEWrongDataType = -1703,
  errAENotAEDesc = -1704,
  errAEBadListItem = -1705,
};

struct AEDesc {
  DescType descriptorType = typeNull;
  Handle dataHandle = nullptr;  // null for typeNull
};
using AEDescList = AEDesc;
using AEDescPtr = AEDesc*;

// A new descriptor holding a copy of the bytes.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
// Frees the data and leaves a null descriptor.
OSErr AEDisposeDesc(AEDesc* theAEDesc);
OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result);
Size AEGetDescDataSize(const AEDesc* theAEDesc);
// Copies at most maximumSize bytes of the data.
OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize);
// typeFSS <-> typeFSRef (an FSRef needs an existing item), and any type to itself or
// to typeWildCard.
OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result);

// Lists (factoringPtr and isRecord must be null and false).
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord, AEDescList* resultList);
OSErr AECountItems(const AEDescList* theAEDescList, long* theCount);
// index from 1; 0 or beyond the end appends.
OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr, Size dataSize);
OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc);
// The item at index (from 1), coerced to desiredType.
OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                   AEDesc* result);
OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
