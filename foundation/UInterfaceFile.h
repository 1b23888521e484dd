// Finds interface files in the application's folder: the interface manager file (type
// 'HWIM', creator 'zkSI') and interface files (type 'QuiB') by the name of a resource.
#pragma once

#include "platform/files/Files.h"

class LFile;

class UInterfaceFile {
 public:
  // One file for the process, found on the first call and refreshed on later ones.
  // Errors are thrown.
  static LFile* GetInterfaceManagerFile();
  // A file of type 'QuiB' (creator 'zkSI' or 'zkSV') whose resources hold a 'QuiB'
  // resource of that name, or one named by the 'STR ' resource of that name.
  static OSErr FindInterfaceFile(unsigned char* inName, FSSpec& outSpec);
};
