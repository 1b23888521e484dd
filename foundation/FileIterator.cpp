/*
 * Both iterators enumerate a folder by index with PBGetCatInfoSync, counting from 1 until the call
 * fails. StFileIterator::Execute walks down from its folder, descending into subfolders and
 * offering each file to the action it owns. CFileIterator keeps its next index in its parameter
 * block between calls to Next, turning each item into an FSSpec.
 */
#include "foundation/FileIterator.h"

#include <cstring>

bool CFileAction::FilterFile(CInfoPBRec&) { return true; }

StFileIterator::StFileIterator(SInt16 inVRefNum, long inDirID, CFileAction* inAction,
                               SInt16 inMaxDepth)
    : mMaxDepth(inMaxDepth), mAction(inAction), mVRefNum(inVRefNum), mDirID(inDirID) {}

StFileIterator::~StFileIterator() { delete mAction; }

OSErr StFileIterator::Execute() { return Walk(mDirID, 0); }

OSErr StFileIterator::Walk(long inDirID, SInt16 inDepth) {
  if (inDepth > mMaxDepth) {
    return inDepth;
  }
  for (SInt16 index = 1;; ++index) {
    // The block and name are shared with nested walks, which overwrite them, so each index sets
    // them up again from scratch.
    std::memset(&mBlock, 0, sizeof mBlock);
    mName[0] = 0;
    mBlock.hFileInfo.ioNamePtr = mName;
    mBlock.hFileInfo.ioVRefNum = mVRefNum;
    mBlock.hFileInfo.ioDirID = SInt32(inDirID);
    mBlock.hFileInfo.ioFDirIndex = index;
    OSErr err = PBGetCatInfoSync(&mBlock);
    if (err != noErr) {
      return err;
    }
    if ((mBlock.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0) {
      Walk(mBlock.dirInfo.ioDrDirID, SInt16(inDepth + 1));
    } else if (mAction != nullptr && mAction->FilterFile(mBlock)) {
      mAction->DoAction(mBlock);
    }
    // Stops before the SInt16 index would overflow past 32767.
    if (index == 0x7FFF) {
      return noErr;
    }
  }
}

CFileIterator::CFileIterator(SInt16 inVRefNum, long inDirID) : mDirID(inDirID), mVRefNum(inVRefNum) {
  mBlock.hFileInfo.ioFDirIndex = 1;
}

bool CFileIterator::Next(FSSpec& outSpec) {
  SInt16 index = mBlock.hFileInfo.ioFDirIndex;
  if (index < 1) {
    return false;  // past the last index a folder can have
  }
  std::memset(&mBlock, 0, sizeof mBlock);
  mName[0] = 0;
  mBlock.hFileInfo.ioNamePtr = mName;
  mBlock.hFileInfo.ioVRefNum = mVRefNum;
  mBlock.hFileInfo.ioDirID = SInt32(mDirID);
  mBlock.hFileInfo.ioFDirIndex = index;
  OSErr err = PBGetCatInfoSync(&mBlock);
  if (err == noErr) {
    bool folder = (mBlock.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0;
    // A folder's parent is in the directory view of the record, a file's in the file view.
    long parent = folder ? mBlock.dirInfo.ioDrParID : mBlock.hFileInfo.ioFlParID;
    err = FSMakeFSSpec(mVRefNum, SInt32(parent), mName, &outSpec);
  }
  // The index advances whether or not the item was found; after 32767 it becomes 0, which the next
  // call treats as done.
  mBlock.hFileInfo.ioFDirIndex = SInt16(index < 0x7FFF ? index + 1 : 0);
  return err == noErr;
}
