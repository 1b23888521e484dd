/*
 * Wraps one FSSpec and at most one open reference number per fork, forwarding to the File Manager
 * and Resource Manager and turning their error results into thrown exceptions through the ThrowIf
 * macros. Each open call is idempotent: a fork that is already open keeps its first reference
 * number. Each close call marks the fork closed before the close that may throw, so the destructor
 * never closes a number twice.
 */
#include "platform/powerplant/LFile.h"

#include <cstring>

#include "platform/powerplant/UDebugging.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

LFile::LFile() { std::memset(&mMacFileSpec, 0, sizeof mMacFileSpec); }

LFile::LFile(const FSSpec& inFileSpec) : mMacFileSpec(inFileSpec) {}

LFile::LFile(AliasHandle inAlias, Boolean& outWasChanged, FSSpec* inFromFile) {
  std::memset(&mMacFileSpec, 0, sizeof mMacFileSpec);
  outWasChanged = false;
  // outWasChanged is cleared first, so it still holds false when ResolveAlias fails and throws.
  ThrowIfOSErr_(ResolveAlias(inFromFile, inAlias, &mMacFileSpec, &outWasChanged));
}

LFile::~LFile() {
  // Closing cannot report errors from here.
  if (mDataForkRefNum != refNum_Undefined) {
    FSClose(mDataForkRefNum);
  }
  if (mResourceForkRefNum != refNum_Undefined) {
    CloseResFile(mResourceForkRefNum);
  }
}

// If closing the data fork throws, the specifier stays on the old file and its resource fork stays
// open.
void LFile::SetSpecifier(const FSSpec& inFileSpec) {
  CloseDataFork();
  CloseResourceFork();
  mMacFileSpec = inFileSpec;
}

bool LFile::UsesSpecifier(const FSSpec& inFileSpec) const {
  return EqualFileSpec(mMacFileSpec, inFileSpec);
}

bool LFile::EqualFileSpec(const FSSpec& inFileSpecA, const FSSpec& inFileSpecB) {
  return inFileSpecA == inFileSpecB;
}

AliasHandle LFile::MakeAlias(FSSpec* inFromFile) {
  AliasHandle alias = nullptr;
  ThrowIfOSErr_(NewAlias(inFromFile, &mMacFileSpec, &alias));
  return alias;
}

void LFile::CreateNewFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode) {
  FSpCreateResFile(&mMacFileSpec, inCreator, inFileType, inScriptCode);
  ThrowIfResError_();
}

void LFile::CreateNewDataFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode) {
  ThrowIfOSErr_(FSpCreate(&mMacFileSpec, inCreator, inFileType, inScriptCode));
}

SInt16 LFile::OpenDataFork(SInt16 inPrivileges) {
  // A fork that is already open is answered as it is, whatever inPrivileges asks for this time.
  if (mDataForkRefNum != refNum_Undefined) {
    return mDataForkRefNum;
  }
  SInt16 refNum = refNum_Undefined;
  OSErr err = FSpOpenDF(&mMacFileSpec, SInt8(inPrivileges), &refNum);
  // A second writer gets the other opener's reference number with opWrErr: not ours.
  ThrowIfOSErr_(err);
  mDataForkRefNum = refNum;
  return mDataForkRefNum;
}

SInt16 LFile::OpenDataForkToAppend() {
  if (mDataForkRefNum != refNum_Undefined) {
    return mDataForkRefNum;
  }
  SInt16 refNum = refNum_Undefined;
  ThrowIfOSErr_(FSpOpenDFToAppend(&mMacFileSpec, &refNum));
  mDataForkRefNum = refNum;
  return mDataForkRefNum;
}

void LFile::CloseDataFork() {
  if (mDataForkRefNum == refNum_Undefined) {
    return;
  }
  // The member is cleared before FSClose, so a failing close still leaves the fork marked closed
  // and the destructor does not close it again.
  SInt16 refNum = mDataForkRefNum;
  mDataForkRefNum = refNum_Undefined;
  ThrowIfOSErr_(FSClose(refNum));
}

SInt16 LFile::OpenResourceFork(SInt16 inPrivileges) {
  if (mResourceForkRefNum != refNum_Undefined) {
    return mResourceForkRefNum;
  }
  SInt16 refNum = FSpOpenResFile(&mMacFileSpec, SInt8(inPrivileges));
  // FSpOpenResFile reports failure only by returning -1; when ResError still says noErr,
  // resFNotFound is thrown instead, so a failure never throws noErr.
  if (refNum == -1) {
    OSErr err = ResError();
    Throw_(err != noErr ? err : OSErr(resFNotFound));
  }
  mResourceForkRefNum = refNum;
  return mResourceForkRefNum;
}

void LFile::CloseResourceFork() {
  if (mResourceForkRefNum == refNum_Undefined) {
    return;
  }
  SInt16 refNum = mResourceForkRefNum;
  mResourceForkRefNum = refNum_Undefined;
  CloseResFile(refNum);
  ThrowIfResError_();
}

Handle LFile::ReadDataFork() {
  if (mDataForkRefNum == refNum_Undefined) {
    Throw_(rfNumErr);
  }
  long length = 0;
  ThrowIfOSErr_(GetEOF(mDataForkRefNum, &length));
  Handle data = NewHandle(length);
  ThrowIfMemFail_(data);
  // The mark is set to the start before reading; an empty fork skips FSRead and yields a
  // zero-length handle.
  long count = length;
  OSErr err = SetFPos(mDataForkRefNum, fsFromStart, 0);
  if (err == noErr && count > 0) {
    err = FSRead(mDataForkRefNum, &count, *data);
  }
  // The new handle is disposed of before throwing, so a failed read leaves nothing for the caller
  // to free.
  if (err != noErr) {
    DisposeHandle(data);
    Throw_(err);
  }
  return data;
}
