// The file types an open or choose dialog lists, as a Navigation Services type list.
// No types (the default) lists every file.
#pragma once

#include "platform/hitoolbox/Navigation.h"

class LFileTypeList {
 public:
  LFileTypeList();
  explicit LFileTypeList(OSType inFileType);
  LFileTypeList(SInt16 inNumTypes, const OSType* inTypeList);
  ~LFileTypeList();
  LFileTypeList(const LFileTypeList& inOriginal);
  LFileTypeList& operator=(const LFileTypeList& inOriginal);

  SInt16 NumberOfTypes() const;
  // Null when every file is listed.
  NavTypeListHandle TypeListHandle() const { return mTypeList; }

 private:
  NavTypeListHandle mTypeList = nullptr;
};
