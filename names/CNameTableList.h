// The list of a name table's entries and groups, and the test that tells name files
// from other files.
#pragma once

#include "platform/files/Files.h"

class CNameTableList {
 public:
  // Finder type 'TEXT' with creator 'zkSV'; else a name of 5 or more characters ending in
  // ".nam" (any case); else "<NameTable" within the first 1024 bytes of the data fork.
  // Without info the Finder information is read from the file (none when that fails).
  // A file that cannot be read is not a name file.
  static bool IsNameFile(const FSSpec& inSpec, const FInfo* inInfo);
};
