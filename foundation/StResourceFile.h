// Scope objects over the Resource Manager's current file: StResourceFile saves it and
// puts it back; StResourceFork makes a file's resource fork current (opening it when
// needed) and undoes both at the end of the scope.
#pragma once

#include "platform/toolbox/MacTypes.h"

class LFile;

class StResourceFile {
 public:
  StResourceFile();
  // Makes the file current. With inThrow set, a reference number of -1 throws 'asrt'
  // and a Resource Manager error after the switch is thrown.
  StResourceFile(SInt16 inRefNum, unsigned char inThrow);
  ~StResourceFile();
  StResourceFile(const StResourceFile&) = delete;
  StResourceFile& operator=(const StResourceFile&) = delete;

  void Save();
  void Restore();

 private:
  SInt16 mSavedFile = -1;
};

class StResourceFork {
 public:
  // Opens the fork with the permission when it is not open (a Resource Manager error or
  // a fork still closed is thrown) and makes it the current resource file.
  StResourceFork(LFile* inFile, SInt16 inPermission);
  ~StResourceFork();
  StResourceFork(const StResourceFork&) = delete;
  StResourceFork& operator=(const StResourceFork&) = delete;

 private:
  LFile* mFile = nullptr;
  SInt16 mSavedFile = -1;
  bool mWasOpen = true;
};
