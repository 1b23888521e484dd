/*
 * Builds and owns a Navigation Services type list handle. MakeList creates the handle, each copy
 * makes its own handle from the original's count and types, and the destructor disposes it. A null
 * handle means no types, which NumberOfTypes reports as 0.
 */
#include "platform/ppgui/LFileTypeList.h"

#include <cstddef>
#include <cstring>

#include "platform/toolbox/MacMemory.h"

namespace {

NavTypeListHandle MakeList(SInt16 count, const OSType* types) {
  if (count <= 0 || types == nullptr) return nullptr;
  // The header count is followed by count OSTypes, so 3 types take the offset of osType plus 3 × 4
  // bytes. A zero or negative count gives null, which lists every file.
  const Size bytes = Size(offsetof(NavTypeList, osType)) + Size(count) * Size(sizeof(OSType));
  Handle h = NewHandleClear(bytes);
  if (h == nullptr) return nullptr;
  auto list = reinterpret_cast<NavTypeListHandle>(h);
  (*list)->osTypeCount = count;
  std::memcpy(reinterpret_cast<char*>(*list) + offsetof(NavTypeList, osType), types, size_t(count) * sizeof(OSType));
  return list;
}

}  // namespace

LFileTypeList::LFileTypeList() = default;

LFileTypeList::LFileTypeList(OSType inFileType) : mTypeList(MakeList(1, &inFileType)) {}

LFileTypeList::LFileTypeList(SInt16 inNumTypes, const OSType* inTypeList) : mTypeList(MakeList(inNumTypes, inTypeList)) {}

LFileTypeList::~LFileTypeList() {
  if (mTypeList != nullptr) DisposeHandle(reinterpret_cast<Handle>(mTypeList));
}

LFileTypeList::LFileTypeList(const LFileTypeList& inOriginal)
    : mTypeList(inOriginal.mTypeList == nullptr ? nullptr
                                                : MakeList((*inOriginal.mTypeList)->osTypeCount,
                                                           (*inOriginal.mTypeList)->osType)) {}

LFileTypeList& LFileTypeList::operator=(const LFileTypeList& inOriginal) {
  if (this != &inOriginal) {
    // Copy-and-swap: the old handle ends up in the temporary, which disposes it when it goes out
    // of scope.
    LFileTypeList copy(inOriginal);
    std::swap(mTypeList, copy.mTypeList);
  }
  return *this;
}

SInt16 LFileTypeList::NumberOfTypes() const { return mTypeList == nullptr ? 0 : (*mTypeList)->osTypeCount; }
