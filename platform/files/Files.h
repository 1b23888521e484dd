// File Manager, Folder Manager, Alias Manager and Finder information over POSIX.
//
// There is one volume (the root file system, reference number kFSVolumeRefNum; 0 means
// the same volume). An FSSpec keeps the classic fields (volume, parent directory ID,
// Mac Roman name of at most 63 bytes) and the item's absolute UTF-8 path; an FSRef keeps
// the absolute path of an existing item. Both are plain values: copy and compare them.
//
// Directory IDs come from a process-wide table that gives every folder (and file) path
// it meets a stable 32-bit node ID: 2 is "/", 1 its parent; an ID once handed out
// resolves to the same path for the life of the process.
//
// Names: on disk UTF-8; in Str63/Str255 Mac Roman, with ':' on disk shown as '/' in a
// Mac name. A disk name that has no Mac Roman form or is longer than 63 bytes gets a
// short Mac name that ends in "#" and the item's node ID in hexadecimal (plus the
// extension); such names resolve back to the item in its folder.
//
// Finder type and creator live in the extended attributes user.skelvar.type and
// user.skelvar.creator (four bytes each); without them they come from the name's
// extension (.pkt, .flt, .dcd, .nam, .txt, .htm/.html, .rsrc).
//
// File reference numbers are small positive numbers, each with its own POSIX descriptor
// and its own mark. The calls are safe to make from several threads.
#pragma once

#include "platform/toolbox/MacTypes.h"

#include <climits>
#include <string>

// ---- Errors beyond MacTypes.h ----
enum : OSErr {
  fsDataTooBigErr = -1310,
  errFSBadFSRef = -1401,
  errFSBadForkName = -1403,
  errFSBadBuffer = -1404,
  errFSBadForkRef = -1405,
  errFSBadInfoBitmap = -1406,
  errFSBadPosMode = -1408,
  errFSBadAllocFlags = -1409,
  errFSNoMoreItems = -1417,
  errFSBadItemCount = -1418,
  errFSBadSearchParams = -1419,
  errFSRefsDifferent = -1420,
  errFSForkNotFound = -1421,
  errFSBadIteratorFlags = -1422,
  errFSIteratorNotFound = -1423,
  errFSIteratorNotSupported = -1424,
  errFSNotAFolder = -1407,
  errFSMissingName = -1411,
  errFSNameTooLong = -1412,
  pathTooLongErr = -2110,
  fxRangeErr = -1012,
};

using FSVolumeRefNum = SInt16;
using FSIORefNum = SInt16;

// The one volume; its name in Mac Roman.
constexpr FSVolumeRefNum kFSVolumeRefNum = -100;
constexpr const char kFSVolumeName[] = "Root";

// Well-known directory IDs.
enum : SInt32 { fsRtParID = 1, fsRtDirID = 2 };

// Longest absolute path, terminator included.
constexpr std::size_t kFSPathCapacity = PATH_MAX;

// ---- FSSpec and FSRef ----

struct FSSpec {
  FSVolumeRefNum vRefNum;
  SInt32 parID;
  Str63 name;
  // Absolute UTF-8 path of the item, NUL-terminated; empty when the spec was filled in
  // by hand. Calls use it only while it still agrees with parID and name, so code that
  // changes parID or name gets the item those fields name.
  char path[kFSPathCapacity];
};
using FSSpecPtr = FSSpec*;
using FSSpecHandle = FSSpec**;

struct FSRef {
  char path[kFSPathCapacity];  // absolute UTF-8 path, NUL-terminated; empty = invalid
};
using FSRefPtr = FSRef*;

bool operator==(const FSSpec& a, const FSSpec& b);
bool operator==(const FSRef& a, const FSRef& b);

struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
};
using ConstHFSUniStr255Param = const HFSUniStr255*;

// ---- Finder information (in-memory layouts) ----

struct FInfo {
  OSType fdType;
  OSType fdCreator;
  UInt16 fdFlags;
  Point fdLocation;
  SInt16 fdFldr;
};

struct FXInfo {
  SInt16 fdIconID;
  SInt16 fdReserved[3];
  SInt8 fdScript;
  SInt8 fdXFlags;
  SInt16 fdComment;
  SInt32 fdPutAway;
};

struct DInfo {
  Rect frRect;
  UInt16 frFlags;
  Point frLocation;
  SInt16 frView;
};

struct DXInfo {
  Point frScroll;
  SInt32 frOpenChain;
  SInt8 frScript;
  SInt8 frXFlags;
  SInt16 frComment;
  SInt32 frPutAway;
};

// FileInfo/FolderInfo are the FSCatalogInfo forms of FInfo/DInfo.
struct FileInfo {
  OSType fileType;
  OSType fileCreator;
  UInt16 finderFlags;
  Point location;
  UInt16 reservedField;
};

struct FolderInfo {
  Rect windowBounds;
  UInt16 finderFlags;
  Point location;
  UInt16 reservedField;
};

// Finder flags.
enum : UInt16 { kIsInvisible = 0x4000, kHasBeenInited = 0x0100 };

// ---- Parameter blocks (in-memory; File Manager field names) ----

struct QElem;
using QElemPtr = QElem*;
using IOCompletionUPP = void*;

// Catalog attribute bits (ioFlAttrib).
enum : SInt8 {
  kioFlAttribLockedMask = 0x01,
  kioFlAttribResOpenMask = 0x04,
  kioFlAttribDataOpenMask = 0x08,
  kioFlAttribDirMask = 0x10,
  kioFlAttribFileOpenMask = static_cast<SInt8>(0x80),
};

#define SKELVAR_PB_HEADER   \
  QElemPtr qLink;           \
  SInt16 qType;             \
  SInt16 ioTrap;            \
  Ptr ioCmdAddr;            \
  IOCompletionUPP ioCompletion; \
  OSErr ioResult;           \
  StringPtr ioNamePtr;      \
  FSVolumeRefNum ioVRefNum

struct HFileInfo {
  SKELVAR_PB_HEADER;
  SInt16 ioFRefNum;
  SInt8 ioFVersNum;
  SInt8 filler1;
  SInt16 ioFDirIndex;  // 0: by name; > 0: n-th item of ioDirID; < 0: ioDirID itself
  SInt8 ioFlAttrib;
  SInt8 ioACUser;
  FInfo ioFlFndrInfo;
  SInt32 ioDirID;  // in: the folder; out: the item's node ID
  UInt16 ioFlStBlk;
  SInt32 ioFlLgLen;
  SInt32 ioFlPyLen;
  UInt16 ioFlRStBlk;
  SInt32 ioFlRLgLen;
  SInt32 ioFlRPyLen;
  UInt32 ioFlCrDat;  // local seconds since 1904
  UInt32 ioFlMdDat;
  UInt32 ioFlBkDat;
  FXInfo ioFlXFndrInfo;
  SInt32 ioFlParID;
  SInt32 ioFlClpSiz;
};

struct DirInfo {
  SKELVAR_PB_HEADER;
  SInt16 ioFRefNum;
  SInt8 ioFVersNum;
  SInt8 filler1;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  SInt8 ioACUser;
  alignas(4) DInfo ioDrUsrWds;  // where HFileInfo has ioFlFndrInfo
  SInt32 ioDrDirID;  // in: the folder; out: the folder's own ID
  UInt16 ioDrNmFls;  // number of items in the folder
  SInt16 filler3[9];
  SInt16 filler4;  // keeps the dates where HFileInfo has them
  UInt32 ioDrCrDat;
  UInt32 ioDrMdDat;
  UInt32 ioDrBkDat;
  DXInfo ioDrFndrInfo;
  SInt32 ioDrParID;
};

union CInfoPBRec {
  HFileInfo hFileInfo;
  DirInfo dirInfo;
};
using CInfoPBPtr = CInfoPBRec*;

struct HIOParam {
  SKELVAR_PB_HEADER;
  SInt16 ioRefNum;
  SInt8 ioVersNum;
  SInt8 ioPermssn;
  Ptr ioMisc;
  Ptr ioBuffer;
  long ioReqCount;
  long ioActCount;
  SInt16 ioPosMode;
  long ioPosOffset;
};

struct HFileParam {
  SKELVAR_PB_HEADER;
  SInt16 ioFRefNum;
  SInt8 ioFVersNum;
  SInt8 filler1;
  SInt16 ioFDirIndex;  // 0: by name; > 0: n-th file (folders skipped) of ioDirID
  SInt8 ioFlAttrib;
  SInt8 ioFlVersNum;
  FInfo ioFlFndrInfo;
  SInt32 ioDirID;
  UInt16 ioFlStBlk;
  SInt32 ioFlLgLen;
  SInt32 ioFlPyLen;
  UInt16 ioFlRStBlk;
  SInt32 ioFlRLgLen;
  SInt32 ioFlRPyLen;
  UInt32 ioFlCrDat;
  UInt32 ioFlMdDat;
};

struct HVolumeParam {
  SKELVAR_PB_HEADER;
  SInt32 filler2;
  SInt16 ioVolIndex;  // > 0: n-th volume; 0: by ioVRefNum
  UInt32 ioVCrDate;
  UInt32 ioVLsMod;
  SInt16 ioVAtrb;
  UInt16 ioVNmFls;
  UInt16 ioVBitMap;
  UInt16 ioAllocPtr;
  UInt16 ioVNmAlBlks;
  UInt32 ioVAlBlkSiz;
  UInt32 ioVClpSiz;
  UInt16 ioAlBlSt;
  UInt32 ioVNxtCNID;
  UInt16 ioVFrBlk;
  UInt16 ioVSigWord;
  SInt16 ioVDrvInfo;
  SInt16 ioVDRefNum;
  SInt16 ioVFSID;
  UInt32 ioVBkUp;
  SInt16 ioVSeqNum;
  UInt32 ioVWrCnt;
  UInt32 ioVFilCnt;
  UInt32 ioVDirCnt;
  SInt32 ioVFndrInfo[8];
};

union HParamBlockRec {
  HIOParam ioParam;
  HFileParam fileParam;
  HVolumeParam volumeParam;
};
using HParmBlkPtr = HParamBlockRec*;

// PBHGetVolParmsSync answer (ioParam.ioBuffer, ioParam.ioReqCount bytes at most).
struct GetVolParmsInfoBuffer {
  SInt16 vMVersion;
  SInt32 vMAttrib;
  Handle vMLocalHand;
  SInt32 vMServerAdr;
  SInt32 vMVolumeGrade;
  SInt16 vMForeignPrivID;
  SInt32 vMExtendedAttributes;
  void* vMDeviceID;
  UInt32 vMMaxNameLength;
};

// FCB flags (ioFCBFlags).
enum : UInt16 { kioFCBWriteMask = 0x0100, kioFCBResourceMask = 0x0200 };

struct FCBPBRec {
  SKELVAR_PB_HEADER;
  FSIORefNum ioRefNum;
  SInt16 filler;
  SInt16 ioFCBIndx;  // 0: by ioRefNum; > 0: n-th open file
  SInt16 filler1;
  SInt32 ioFCBFlNm;  // node ID of the file
  UInt16 ioFCBFlags;
  UInt16 ioFCBStBlk;
  SInt32 ioFCBEOF;
  SInt32 ioFCBPLen;
  SInt32 ioFCBCrPs;  // the mark
  FSVolumeRefNum ioFCBVRefNum;
  SInt32 ioFCBClpSiz;
  SInt32 ioFCBParID;
};
using FCBPBPtr = FCBPBRec*;

#undef SKELVAR_PB_HEADER

OSErr PBGetCatInfoSync(CInfoPBPtr pb);
OSErr PBHGetFInfoSync(HParmBlkPtr pb);
OSErr PBGetFCBInfoSync(FCBPBPtr pb);
OSErr PBHGetVolParmsSync(HParmBlkPtr pb);
OSErr PBHGetVInfoSync(HParmBlkPtr pb);

// ---- Making specs and refs ----

// A spec for name in the folder dirID (0: the current directory). An empty or null name
// names the folder itself. noErr when the item exists; fnfErr when only its folder does
// (the spec is still filled in); dirNFErr, nsvErr or bdNamErr otherwise.
OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
// errFSBadFSRef/fnfErr when the spec does not name an existing item.
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);
// path: absolute, or relative to the current directory; the item must exist.
OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The POSIX path of ref; pathTooLongErr when it does not fit in maxPathSize bytes.
OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

// Platform additions: the spec of a POSIX path (results as FSMakeFSSpec), and the POSIX
// path a spec names (the item need not exist; its folder must).
OSErr FSPathMakeFSSpec(const UInt8* path, FSSpec* spec, Boolean* isDirectory);
OSErr FSpMakePath(const FSSpec* spec, UInt8* path, UInt32 maxPathSize);

// Platform additions for what the user sees, a log or a record gets: the item's own name
// on disk (UTF-8, whole, whatever its length or characters), never the short Mac name.
// For a spec whose folder is unknown, its Mac name converted; "" for a null argument.
std::string FSpGetDiskName(const FSSpec* spec);
std::string FSRefGetDiskName(const FSRef* ref);

// ---- Catalog information ----

struct UTCDateTime {
  UInt16 highSeconds;  // seconds since 1904-01-01 00:00 UTC, high 16 bits
  UInt32 lowSeconds;
  UInt16 fraction;  // 1/65536 s
};

using FSCatalogInfoBitmap = UInt32;
enum : FSCatalogInfoBitmap {
  kFSCatInfoNone = 0x00000000,
  kFSCatInfoTextEncoding = 0x00000001,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoVolume = 0x00000004,
  kFSCatInfoParentDirID = 0x00000008,
  kFSCatInfoNodeID = 0x00000010,
  kFSCatInfoCreateDate = 0x00000020,
  kFSCatInfoContentMod = 0x00000040,
  kFSCatInfoAttrMod = 0x00000080,
  kFSCatInfoAccessDate = 0x00000100,
  kFSCatInfoBackupDate = 0x00000200,
  kFSCatInfoPermissions = 0x00000400,
  kFSCatInfoFinderInfo = 0x00000800,
  kFSCatInfoFinderXInfo = 0x00001000,
  kFSCatInfoValence = 0x00002000,
  kFSCatInfoDataSizes = 0x00004000,
  kFSCatInfoRsrcSizes = 0x00008000,
  kFSCatInfoGettableInfo = 0x0003FFFF,
  kFSCatInfoAllDates = 0x000003E0,
};

// Node flags.
enum : UInt16 {
  kFSNodeLockedMask = 0x0001,
  kFSNodeResOpenMask = 0x0004,
  kFSNodeDataOpenMask = 0x0008,
  kFSNodeIsDirectoryMask = 0x0010,
  kFSNodeForkOpenMask = 0x0080,
};

struct FSCatalogInfo {
  UInt16 nodeFlags;
  FSVolumeRefNum volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  UInt8 sharingFlags;
  UInt8 userPrivileges;
  UInt8 reserved1;
  UInt8 reserved2;
  UTCDateTime createDate;
  UTCDateTime contentModDate;
  UTCDateTime attributeModDate;
  UTCDateTime accessDate;
  UTCDateTime backupDate;
  UInt32 permissions[4];  // owner ID, group ID, st_mode, 0
  alignas(4) UInt8 finderInfo[16];     // FileInfo or FolderInfo
  alignas(4) UInt8 extFinderInfo[16];  // zero
  UInt64 dataLogicalSize;
  UInt64 dataPhysicalSize;
  UInt64 rsrcLogicalSize;  // 0: there are no resource forks
  UInt64 rsrcPhysicalSize;
  UInt32 valence;  // items in a folder
  UInt32 textEncodingHint;
};
using FSCatalogInfoPtr = FSCatalogInfo*;

// Any of catalogInfo, outName, fsSpec and parentRef may be null. The root's parentRef
// is an empty (invalid) ref.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);

// Folder iteration: a snapshot of the folder's items in name order.
struct OpaqueFSIterator;
using FSIterator = OpaqueFSIterator*;
using FSIteratorFlags = OptionBits;
enum : FSIteratorFlags { kFSIterateFlat = 0, kFSIterateSubtree = 1 };

// Only flat iteration is supported (errFSIteratorNotSupported otherwise).
OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator);
OSErr FSCloseIterator(FSIterator iterator);
// Up to maximumObjects items into the non-null arrays; errFSNoMoreItems once none is left.
// Items that vanished since the iterator was opened are skipped.
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo* catalogInfos, FSRef* refs, FSSpec* specs, HFSUniStr255* names);

// ---- Finder information ----

// Files only (fnfErr for folders).
OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo);
// Stores type and creator where the file system keeps extended attributes, else succeeds
// without storing them.
OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo);

// ---- Creating, deleting, renaming ----

using FSIORefNumPtr = FSIORefNum*;

// dupFNErr when the name exists; the type and creator are stored as by FSpSetFInfo.
OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
OSErr FSpDirCreate(const FSSpec* spec, ScriptCode scriptTag, SInt32* createdDirID);
// fBsyErr for an open file or a folder that is not empty.
OSErr FSpDelete(const FSSpec* spec);
// Renames in place; dupFNErr when the new name exists.
OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName);

// ---- Opening and I/O (the data fork; there are no resource forks) ----

enum : SInt8 {
  fsCurPerm = 0,
  fsRdPerm = 1,
  fsWrPerm = 2,
  fsRdWrPerm = 3,
  fsRdWrShPerm = 4,
};

// Position modes; the bits above the low two are ignored.
enum : UInt16 {
  fsAtMark = 0,
  fsFromStart = 1,
  fsFromLEOF = 2,
  fsFromMark = 3,
};

// Opening a file for writing that this process has open for writing already gives
// opWrErr and the existing reference number (fsRdWrShPerm allows it).
OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum);
// Opens an existing file for reading and writing to add to it, by its own name and never
// through a link: notAFileErr when a link or anything but a plain file with one name is
// there, permErr when the file belongs neither to this process's user nor to the owner of
// its folder, fnfErr when nothing is there.
OSErr FSpOpenDFToAppend(const FSSpec* spec, SInt16* refNum);
// The fork name must be empty or the data fork's name.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum);
OSErr FSGetDataForkName(HFSUniStr255* dataForkName);

OSErr FSClose(SInt16 refNum);
OSErr FSCloseFork(FSIORefNum forkRefNum);

// Read and write at the mark. A short read answers eofErr with *count the bytes read.
OSErr FSRead(SInt16 refNum, long* count, void* buffPtr);
OSErr FSWrite(SInt16 refNum, long* count, const void* buffPtr);
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount);
OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount);

// A mark past the end of file is set to the end and answers eofErr; before the start, posErr.
OSErr SetFPos(SInt16 refNum, SInt16 posMode, long posOff);
OSErr GetFPos(SInt16 refNum, long* filePos);
OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position);

// Setting the end of file below the mark moves the mark to it.
OSErr GetEOF(SInt16 refNum, long* logEOF);
OSErr SetEOF(SInt16 refNum, long logEOF);
OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize);
// Flushes the fork's data to the disk through its own descriptor.
OSErr FSFlushFork(FSIORefNum forkRefNum);
// Platform addition: a descriptor of the caller's own (close-on-exec) for the file the fork
// has open, for use on another thread; the caller closes it. Never reopens the file by name.
OSErr FSDuplicateForkDescriptor(FSIORefNum forkRefNum, int* fd);
OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);

// ---- Folder Manager ----

// Domains (vRefNum of FindFolder); all map to the user's folders.
enum : FSVolumeRefNum {
  kOnSystemDisk = -32768,
  kOnAppropriateDisk = -32767,
  kSystemDomain = -32766,
  kLocalDomain = -32765,
  kNetworkDomain = -32764,
  kUserDomain = -32763,
  kClassicDomain = -32762,
};

enum : Boolean { kDontCreateFolder = 0, kCreateFolder = 1 };

enum : OSType {
  kPreferencesFolderType = 'pref',          // $XDG_CONFIG_HOME, default ~/.config
  kLogsFolderType = 'logs',                 // $XDG_STATE_HOME, default ~/.local/state
  kDomainLibraryFolderType = 'dlib',        // $XDG_DATA_HOME, default ~/.local/share
  kApplicationSupportFolderType = 'asup',   // $XDG_DATA_HOME, default ~/.local/share
  kTemporaryFolderType = 'temp',            // a private 0700 folder under $TMPDIR, one per process
  kChewableItemsFolderType = 'flnt',        // the same folder
  kDesktopFolderType = 'desk',              // ~/Desktop
};

// Missing folders are made with mode 0700 when createFolder is set, else fnfErr.
// An unknown folder type gives fnfErr.
OSErr FindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSVolumeRefNum* foundVRefNum,
                 SInt32* foundDirID);

// ---- Alias Manager ----
//
// An alias handle holds a big-endian record of our own: u32 user type, u16 record size,
// u16 format version, u16 flags, u16 length + UTF-8 absolute target path, u16 length +
// UTF-8 path relative to the folder of the file the alias was made from (0 when none).
// Resolving tries the absolute path, then the relative one. A record whose lengths do not
// agree with its size is rejected with paramErr.

// Opaque: the bytes are the big-endian record above; use GetHandleSize for its length.
struct AliasRecord;
using AliasPtr = AliasRecord*;
using AliasHandle = AliasPtr*;

using AliasInfoType = SInt16;
enum : AliasInfoType {
  asiZoneName = -3,
  asiServerName = -2,
  asiVolumeName = -1,
  asiAliasName = 0,   // the target's name
  asiParentName = 1,  // its folder's name; 2, 3, ... further up
};

// The target must exist. With fromFile, the alias also records the target relative to it.
OSErr NewAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle* alias);
OSErr NewAliasMinimal(const FSSpec* target, AliasHandle* alias);
// fullPath: a POSIX path ("/..."), or a Mac Roman colon path beginning with the volume name.
// The target need not exist.
OSErr NewAliasMinimalFromFullPath(SInt16 fullPathLength, const void* fullPath, const unsigned char* zoneName,
                                  ConstStr31Param serverName, AliasHandle* alias);
// fnfErr when the target cannot be found. When it was found through the relative path,
// the alias is updated and *wasChanged set.
OSErr ResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* wasChanged);
OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* alias);
OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged);
// Names from the record without resolving it; an empty string past the root.
OSErr GetAliasInfo(AliasHandle alias, AliasInfoType index, Str63 theString);
// Platform addition: GetAliasInfo's names as they are on disk (UTF-8, whole), never the
// short Mac names: index 0 the target's, 1 its folder's and so on.
OSErr GetAliasDiskName(AliasHandle alias, AliasInfoType index, std::string* name);
