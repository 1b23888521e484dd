// Small File Manager and Alias Manager questions: existence, sizes, directory IDs, free
// space, paths, a folder walk with callbacks, temporary files. Strings are
// length-prefixed; every function returns an OSErr (or a plain answer) and never throws.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/files/Files.h"
#include "platform/toolbox/MacTypes.h"

struct SFileSearchRec;

// Called for each file; may set found (stops the search) and result.
using FileSearchMatchProc = void (*)(SFileSearchRec* ioRecord);
// Called for each folder; false keeps the search out of it.
using FileSearchFolderProc = Boolean (*)(SFileSearchRec* ioRecord);

struct SFileSearchRec {
  CInfoPBRec pb;  // the catalog information of the item at hand, its name included
  FileSearchMatchProc matchProc;
  FileSearchFolderProc folderProc;
  void* data;  // the caller's
  SInt16 depth;
  OSErr result;
  Boolean found;
};

// Folders deeper than this below the start of a search are not entered (a folder link
// that leads back up would otherwise never end the walk).
constexpr SInt16 kFileSearchMaxDepth = 64;

OSErr FSpGetDirectoryID(const FSSpec* spec, long* dirID, Boolean* isDirectory);
// A null or empty name asks about the folder dirID itself. A folder answers its own ID,
// a file the ID of the folder that holds it.
OSErr GetDirectoryID(SInt16 vRefNum, long dirID, ConstStr255Param name, long* outDirID,
                     Boolean* isDirectory);

Boolean FileExists(const FSSpec* spec);
// Same volume and folder, names equal ignoring case but not diacritical marks.
Boolean IsEqualFSSpec(const FSSpec* a, const FSSpec* b);
OSErr ResFileRefNumToFSSpec(SInt16 refNum, FSSpec* spec);
Boolean HasCatSearch(SInt16 vRefNum);
// The folder's modification date becomes now (with an empty name, the folder parID).
OSErr TouchFolder(const FSSpec* spec);
// A new handle with the names of the folders that hold the item, outermost first, each
// followed by ":"; null on any error.
Handle PathNameFromFSSpec(const FSSpec* spec);
OSErr PathNameToFSSpec(const char* path, SInt16 length, FSSpec* spec);
// As above; a colon path that is not found is tried again on the startup volume with
// the part after its volume name.
OSErr VirtualPathNameToFSSpec(const char* path, SInt16 length, FSSpec* spec);
// "Untitled" for an empty name; at most 31 characters, a leading "." made "_", and
// "/", ":" and CR made spaces.
void MakeLegalFileName(ConstStr255Param in, Str255 out);

// Walks the folder and its subfolders; fnfErr unless a procedure set another result.
OSErr SearchFiles(SInt16 vRefNum, long dirID, FileSearchMatchProc matchProc,
                  FileSearchFolderProc folderProc, SInt16 reserved, void* data);
OSErr EnumerateCatalog(SFileSearchRec* ioRecord, long dirID);

// In the temporary-items folder: prefix, "-tmp-" and the tick count, counted up past
// names that exist.
OSErr CreateTemporaryFile(OSType prefix, OSType creator, OSType fileType, FSSpec* spec);
// Deletes the files there whose names start with the prefix and that are not open.
OSErr DeleteTemporaryFiles(OSType prefix);

OSErr GetFreeDiskSpace(SInt16 vRefNum, unsigned long* bytes);
Boolean HasFreeDiskSpace(SInt16 vRefNum, unsigned long bytes);
OSErr GetFileSize(SInt16 vRefNum, long dirID, ConstStr255Param name, long* dataBytes,
                  long* resourceBytes);
OSErr FSpGetFileSize(const FSSpec* spec, long* dataBytes, long* resourceBytes);

// A save that never leaves a file half written and never touches another file. The
// contents go to a temporary file in the target's folder, named ".~<process ID>-<number>.tmp",
// made anew (never an existing name, never through a link) readable by this process's
// user alone. Everything after that goes through its descriptor: the replaced file's
// owner (where the process may give files away, else its group where it is one of ours),
// the contents, the flush to the disk and, last, the replaced file's permissions (a new
// target gets the default ones); then the temporary file is renamed over the target,
// provided its name still leads to that same file, and the folder is flushed. A save cut
// short at any moment leaves the old file or the new one whole. Creating the temporary
// file first removes the temporary files of processes that no longer run from the folder.
class StSafeSave {
 public:
  StSafeSave(const FSSpec& target, OSType creator, OSType fileType);
  // Removes the temporary file unless Commit succeeded.
  ~StSafeSave();
  StSafeSave(const StSafeSave&) = delete;
  StSafeSave& operator=(const StSafeSave&) = delete;

  // The first error so far (noErr while all went well).
  OSErr Error() const { return mError; }
  // The permissions the file ends with, in place of the replaced file's or the default
  // ones (before Sync).
  void SetFinalMode(mode_t mode) { mFinalMode = mode & 07777; }
  // Appends to the temporary file; a short write is an error.
  OSErr Write(const void* bytes, long count);
  // Gives the temporary file its final permissions and flushes it to the disk; Commit
  // does it first when it was not done.
  OSErr Sync();
  // Flushes the temporary file, renames it over the target, flushes the folder.
  OSErr Commit();
  // Gives the save up: its temporary file goes now and the target stays as it is. May be
  // called from another thread while Write or Sync runs (a disk that does not answer),
  // never together with Commit or the end of the save.
  void Abandon();
  // The temporary file's name in the target's folder (empty when none was made).
  const std::string& TempName() const { return mTempName; }

  // The moments of a save at which tests may act on the temporary file (by its path).
  enum class Stage { Created, Written, BeforeRename };
  using StageHook = void (*)(Stage stage, const std::string& tempPath);
  // Called at each stage of every save in the process; null removes it.
  static void SetStageHookForTesting(StageHook hook);

 private:
  void AtStage(Stage stage) const;

  std::string mFolderPath;
  std::string mTargetName;
  std::string mTempName;
  int mFolderFd = -1;
  int mFd = -1;
  dev_t mDevice = 0;
  ino_t mInode = 0;
  mode_t mFinalMode = 0;
  bool mSynced = false;
  bool mCommitted = false;
  OSErr mError = noErr;
};

// The whole file in one safe save.
OSErr FSpSaveFileSafely(const FSSpec* target, OSType creator, OSType fileType, const void* bytes,
                        long count);
// Deletes the temporary files of safe saves of processes that no longer run (only this
// user's regular files) from the folder; those the record of temporary files left at exit
// names (ULeftTemporaryFiles) hold new contents and stay. They are known by their names in
// the record alone, so no other disk is asked; a record that cannot be read or used keeps
// them all.
void RemoveStrayTemporaryFiles(const std::string& folderPath);
// The part of the name that a safe save's temporary file gives: the process ID, or 0 when
// the name is not one of them.
long SafeSaveProcessOf(const std::string& name);
