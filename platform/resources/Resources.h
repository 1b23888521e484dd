// Resource Manager: files of typed, numbered, optionally named resources, searched
// through the chain of open resource files (most recently opened first).
//
// There are no forks on Linux: the "resource fork" of a file is the file itself, in
// the binary format described in platform/resources/FORMAT.md. FSpCreateResFile makes
// an empty resource file (or turns an existing empty file into one); FSpOpenResFile
// opens the path as a resource file. Changes are written by UpdateResFile and
// CloseResFile to a temporary file in the same folder that is then renamed over the
// old one, so an interrupted write leaves the old file whole.
//
// Resource handles are Memory Manager handles marked with SetHandleResourceFlag. A
// Get call hands out the same handle until the resource is released or detached.
// Main thread only.
#pragma once

#include "platform/toolbox/MacTypes.h"

#include <functional>

struct FSSpec;
struct FSRef;

using ResFileRefNum = SInt16;
using ResID = SInt16;
using ResAttributes = SInt16;
using ResourceCount = SInt16;
using ResourceIndex = SInt16;

// Resource attributes (GetResAttrs / SetResAttrs).
enum : ResAttributes {
  resSysHeap = 64,
  resPurgeable = 32,
  resLocked = 16,
  resProtected = 8,
  resPreload = 4,
  resChanged = 2,
};

// Resource Manager errors beyond those of MacTypes.h.
enum : OSErr {
  resourceInMemory = -188,
  writingPastEnd = -189,
  inputOutOfBounds = -190,
  rmvRefFailed = -197,
};

// Result of the last Resource Manager call.
OSErr ResError();

// Current file and chain. CurResFile answers 0 when no file is open; UseResFile(0)
// selects the first file opened (the application's).
ResFileRefNum CurResFile();
void UseResFile(ResFileRefNum refNum);
// The file a resource handle belongs to, or -1 (ResError resNotFound).
ResFileRefNum HomeResFile(Handle theResource);

// Opening, creating, closing. Permissions are the File Manager's (0 current/any,
// 1 read, 2 write, 3 read-write, 4 shared read-write). Opening a file that is already
// open answers its existing reference number and leaves the current file alone. A
// failed open answers -1: fnfErr, permErr, eofErr (empty or truncated), mapReadErr
// (not a resource file, or a damaged one).
ResFileRefNum FSpOpenResFile(const FSSpec* spec, SInt8 permission);
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
ResFileRefNum FSOpenResFile(const FSRef* ref, SInt8 permission);
// The fork name is ignored (there is one fork).
OSErr FSOpenResourceFile(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                         SInt8 permissions, ResFileRefNum* refNum);
// By file-system path (the application's own resource file, tests).
ResFileRefNum OpenResFile(const char* path, SInt8 permission = 0);
void CreateResFile(const char* path);
// Writes pending changes, closes the file and takes it out of the chain. When it was
// the current file, the next file in the chain becomes current.
void CloseResFile(ResFileRefNum refNum);
// Writes the file when anything in it changed.
void UpdateResFile(ResFileRefNum refNum);

// Finding resources. Get1* look in the current file only; the others search the
// chain from the current file back to the first file opened. A missing resource
// answers null with ResError resNotFound.
Handle Get1Resource(ResType theType, ResID theID);
Handle GetResource(ResType theType, ResID theID);
Handle Get1NamedResource(ResType theType, ConstStr255Param name);
Handle GetNamedResource(ResType theType, ConstStr255Param name);
// 1-based index, in the order the file holds them.
Handle Get1IndResource(ResType theType, ResourceIndex index);
Handle GetIndResource(ResType theType, ResourceIndex index);
ResourceCount Count1Resources(ResType theType);
ResourceCount CountResources(ResType theType);
ResourceCount Count1Types();
ResourceCount CountTypes();
void Get1IndType(ResType* theType, ResourceIndex index);
void GetIndType(ResType* theType, ResourceIndex index);
// An ID not used by the type, 128 or above (anywhere in the chain / in the current file).
ResID UniqueID(ResType theType);
ResID Unique1ID(ResType theType);

// Loading: with SetResLoad(false) the Get calls hand out empty handles that
// LoadResource fills.
void SetResLoad(Boolean load);
void LoadResource(Handle theResource);
// Frees the handle; a changed resource is kept in the file's pending changes first.
void ReleaseResource(Handle theResource);
// Leaves the handle to the caller as a plain handle.
void DetachResource(Handle theResource);

// Information.
void GetResInfo(Handle theResource, ResID* theID, ResType* theType, StringPtr name);
void SetResInfo(Handle theResource, ResID theID, ConstStr255Param name);
ResAttributes GetResAttrs(Handle theResource);
void SetResAttrs(Handle theResource, ResAttributes attrs);
long GetResourceSizeOnDisk(Handle theResource);
long GetMaxResourceSize(Handle theResource);

// Changing the current file. AddResource takes over the caller's handle.
void AddResource(Handle theData, ResType theType, ResID theID, ConstStr255Param name);
void ChangedResource(Handle theResource);
// Takes the resource out of its file; the handle becomes a plain handle the caller disposes.
void RemoveResource(Handle theResource);
// Copies a changed resource's handle into the file's pending contents.
void WriteResource(Handle theResource);

// Strings. GetIndString gives item `index` (1-based) of 'STR#' strListID, an empty
// string when the list or the item is missing.
void GetIndString(Str255 theString, SInt16 strListID, SInt16 index);
// 'STR ' stringID through the chain, as a resource handle.
StringHandle GetString(SInt16 stringID);

namespace ResourcesTesting {

// Points at which a file write calls the write hook.
enum class WriteStage {
  HalfWritten,   // half of the new contents are in the temporary file
  BeforeRename,  // the temporary file is complete and synced, not yet renamed
};

// Called during every file write with the stage and the temporary file's path
// (tests kill the process here). An empty function removes the hook.
void SetWriteHook(std::function<void(WriteStage, const char* tempPath)> hook);

// Closes every open file without writing and forgets the chain.
void Reset();

}  // namespace ResourcesTesting
