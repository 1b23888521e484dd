// Walking the contents of a folder: StFileIterator offers every file of a folder tree
// (to a limited depth) to a CFileAction; CFileIterator hands out the items of one
// folder one at a time.
#pragma once

#include "platform/files/Files.h"
#include "platform/toolbox/MacTypes.h"

class CFileAction {
 public:
  // Deleted by the iterator through this base.
  virtual ~CFileAction() = default;
  // Whether DoAction runs for the file; every file by default.
  virtual bool FilterFile(CInfoPBRec& inFileInfo);
  virtual void DoAction(CInfoPBRec& inFileInfo) = 0;
};

class StFileIterator {
 public:
  // Takes ownership of the action.
  StFileIterator(SInt16 inVRefNum, long inDirID, CFileAction* inAction, SInt16 inMaxDepth);
  ~StFileIterator();
  StFileIterator(const StFileIterator&) = delete;
  StFileIterator& operator=(const StFileIterator&) = delete;

  // Files of the folder at depth 0, of its subfolders at depth 1, and so on up to the
  // maximum depth. The result is the catalog error that ended the start folder's walk
  // (normally fnfErr after its last item).
  OSErr Execute();

 private:
  OSErr Walk(long inDirID, SInt16 inDepth);

  SInt16 mMaxDepth;
  CInfoPBRec mBlock{};
  Str63 mName{};
  CFileAction* mAction;
  SInt16 mVRefNum;
  long mDirID;
};

class CFileIterator {
 public:
  CFileIterator(SInt16 inVRefNum, long inDirID);

  // The next item of the folder, files and folders alike; false once none is left or
  // on an error.
  bool Next(FSSpec& outSpec);

 private:
  CInfoPBRec mBlock{};
  long mDirID;
  SInt16 mVRefNum;
  Str63 mName{};
};
