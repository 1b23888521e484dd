/*
 * Switches the Resource Manager's current resource file for a scope. Each constructor records the
 * file current on entry, and each destructor switches back to the recorded file.
 */
#include "foundation/StResourceFile.h"

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LFile.h"
#include "platform/resources/Resources.h"

StResourceFile::StResourceFile() { Save(); }

StResourceFile::StResourceFile(SInt16 inRefNum, unsigned char inThrow) {
  if (inThrow != 0 && inRefNum == -1) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  Save();
  UseResFile(inRefNum);
  if (inThrow != 0) {
    OSErr err = ResError();
    if (err != noErr) {
      ThrowCode_(err);
    }
  }
}

StResourceFile::~StResourceFile() { Restore(); }

void StResourceFile::Save() { mSavedFile = CurResFile(); }

void StResourceFile::Restore() { UseResFile(mSavedFile); }

StResourceFork::StResourceFork(LFile* inFile, SInt16 inPermission) {
  ThrowIfNull_(inFile);
  // Recorded before the fork is opened, so the file current on entry is the one the destructor
  // puts back.
  SInt16 saved = CurResFile();
  bool wasOpen = true;
  if (inFile->GetResourceForkRefNum() == -1) {
    wasOpen = false;
    inFile->OpenResourceFork(inPermission);
    OSErr err = ResError();
    if (err != noErr) {
      ThrowCode_(err);
    }
    if (inFile->GetResourceForkRefNum() == -1) {
      ThrowCode_(FOUR_CHAR_CODE("asrt"));
    }
  }
  UseResFile(inFile->GetResourceForkRefNum());
  mSavedFile = saved;
  mWasOpen = wasOpen;
  mFile = inFile;
}

StResourceFork::~StResourceFork() {
  if (mSavedFile != -1) {
    UseResFile(mSavedFile);
  }
  // Closes only a fork this object opened. A fork that was already open on entry stays open.
  if (mFile != nullptr && !mWasOpen) {
    try {
      mFile->CloseResourceFork();
    } catch (...) {
      // A destructor cannot report the failure; the fork is marked closed either way.
    }
  }
}
