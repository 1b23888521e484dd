// Specs, refs, folder IDs, catalog information, iteration, names and Finder information.
#include "platform/files/Files.h"

#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/Processes.h"
#include "tests/platform/files/FilesTestSupport.h"

#include <ctime>
#include <set>
#include <sys/xattr.h>
#include <vector>

using namespace files_test;

namespace {

// Fixture that builds folder holding b.pkt with 5 bytes, an empty a.txt and an empty subfolder c,
// so folder has a valence of 3. folderID_ holds folder's catalog ID, and the tests below use it as
// the parent ID for their queries.
class CatalogTest : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    ASSERT_TRUE(std::filesystem::create_directory(Path("folder")));
    WriteFile(Path("folder/b.pkt"), "12345");
    WriteFile(Path("folder/a.txt"), "");
    ASSERT_TRUE(std::filesystem::create_directory(Path("folder/c")));
    // FolderID gets this through a spec and then an index-0 catalog query, so it is the same ID
    // the catalog later reports as the parent of folder's items.
    folderID_ = FolderID(Path("folder"));
  }

  SInt32 folderID_ = 0;
};

// Catalog query of the item named in a folder (index 0).
OSErr CatInfo(SInt32 dirID, const std::string& name, CInfoPBRec* pb, Str255 nameBuffer) {
  *pb = CInfoPBRec{};
  // The name goes into the caller's buffer because the temporary PStr dies at the end of this
  // statement, while ioNamePtr must stay valid until PBGetCatInfoSync returns.
  std::memcpy(nameBuffer, PStr(name).bytes, name.size() + 1);
  pb->hFileInfo.ioNamePtr = nameBuffer;
  // The volume number must be kFSVolumeRefNum; the end of the first test shows another number
  // gives nsvErr.
  pb->hFileInfo.ioVRefNum = kFSVolumeRefNum;
  pb->hFileInfo.ioDirID = dirID;
  // The record was zeroed above, so ioFDirIndex is 0 and the item is looked up by name inside
  // dirID.
  return PBGetCatInfoSync(pb);
}

// One CInfoPBRec serves both kinds of item: hFileInfo is read for a file and dirInfo for a folder,
// and the directory bit of ioFlAttrib tells them apart.
TEST_F(CatalogTest, CatalogInfoOfFileAndFolder) {
  CInfoPBRec pb;
  Str255 name;
  ASSERT_EQ(CatInfo(folderID_, "b.pkt", &pb, name), noErr);
  EXPECT_EQ(pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask, 0);
  // ioFlLgLen is the data fork's logical length, which is the 5 bytes SetUp wrote.
  EXPECT_EQ(pb.hFileInfo.ioFlLgLen, 5);
  EXPECT_EQ(pb.hFileInfo.ioFlParID, folderID_);
  // No codes were stored for b.pkt, so these come from its .pkt extension; the
  // FinderTypeAndCreator test covers that mapping.
  EXPECT_EQ(pb.hFileInfo.ioFlFndrInfo.fdType, FOUR_CHAR_CODE("eDmP"));
  EXPECT_EQ(pb.hFileInfo.ioFlFndrInfo.fdCreator, FOUR_CHAR_CODE("zkSV"));
  UInt32 now = 0;
  GetDateTime(&now);
  // ioFlMdDat is on the same seconds scale as GetDateTime, and the 120-second slack covers the
  // time since SetUp wrote the file.
  EXPECT_NEAR(static_cast<double>(pb.hFileInfo.ioFlMdDat), static_cast<double>(now), 120.0);

  ASSERT_EQ(CatInfo(folderID_, "c", &pb, name), noErr);
  // CatInfo zeroes pb first, so nothing from the file query carries over into this folder query.
  EXPECT_NE(pb.dirInfo.ioFlAttrib & kioFlAttribDirMask, 0);
  EXPECT_EQ(pb.dirInfo.ioDrParID, folderID_);
  EXPECT_EQ(pb.dirInfo.ioDrNmFls, 0);
  // c gets its own ID, distinct from its parent's, and its ioDrNmFls is 0 because it is empty.
  EXPECT_NE(pb.dirInfo.ioDrDirID, folderID_);

  // Index -1: the folder itself, its name returned.
  pb = CInfoPBRec{};
  // With index -1 the name is not read as input, but a buffer is still needed because the folder's
  // own name is written back into it.
  name[0] = 0;
  pb.dirInfo.ioNamePtr = name;
  pb.dirInfo.ioDrDirID = folderID_;
  pb.dirInfo.ioFDirIndex = -1;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(FromPascal(name), "folder");
  EXPECT_EQ(pb.dirInfo.ioDrDirID, folderID_);
  // 3 counts a.txt, b.pkt and c.
  EXPECT_EQ(pb.dirInfo.ioDrNmFls, 3);
  // folder sits directly in the scratch root, so its parent ID is the root's ID.
  EXPECT_EQ(pb.dirInfo.ioDrParID, FolderID(root_));

  // The top of the tree: the root's parent is 1, the root itself 2.
  pb = CInfoPBRec{};
  pb.dirInfo.ioNamePtr = name;
  // fsRtDirID with index -1 asks about the volume root itself, which reports kFSVolumeName as its
  // name.
  pb.dirInfo.ioDrDirID = fsRtDirID;
  pb.dirInfo.ioFDirIndex = -1;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(FromPascal(name), kFSVolumeName);
  EXPECT_EQ(pb.dirInfo.ioDrParID, fsRtParID);

  struct Failure {
    SInt32 dirID;
    std::string name;
    OSErr expected;
  };
  // The first two cases, a missing name in a real folder and a real name under a dirID expected to
  // match no folder, both give fnfErr. The last two, a name containing ':' (the Mac path
  // separator) and "..", are rejected as bad names instead of being looked up.
  const Failure failures[] = {{folderID_, "nothing", fnfErr}, {0x7FFFFF00, "b.pkt", fnfErr},
                              {folderID_, "x:y", bdNamErr},   {folderID_, "..", bdNamErr}};
  for (const Failure& f : failures) EXPECT_EQ(CatInfo(f.dirID, f.name, &pb, name), f.expected) << f.name;
  // pb still holds the last query, for "..", with only the volume changed. It now gives nsvErr
  // instead of bdNamErr, so the volume is checked before the name.
  pb.hFileInfo.ioVRefNum = 7;
  EXPECT_EQ(PBGetCatInfoSync(&pb), nsvErr);
}

// The FSRef route reports the same facts as CatInfo: the size, the parent ID, the Finder type, a
// UTF-16 name, a spec and the parent's ref.
TEST_F(CatalogTest, FSGetCatalogInfoOfFileAndFolder) {
  FSRef file;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(Path("folder/b.pkt").c_str()), &file, nullptr), noErr);
  FSCatalogInfo info;
  HFSUniStr255 name;
  FSSpec spec;
  FSRef parent;
  // kFSCatInfoGettableInfo requests every gettable field, and the name, spec and parent outputs
  // are filled by the same call.
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoGettableInfo, &info, &name, &spec, &parent), noErr);
  EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  EXPECT_EQ(info.dataLogicalSize, 5u);
  EXPECT_EQ(static_cast<SInt32>(info.parentDirID), folderID_);
  FileInfo finder;
  // finderInfo is raw bytes, so it is copied into a FileInfo before fileType is read.
  std::memcpy(&finder, info.finderInfo, sizeof finder);
  EXPECT_EQ(finder.fileType, FOUR_CHAR_CODE("eDmP"));
  // HFSUniStr255 carries a length and UTF-16 units with no terminator, so the string is built from
  // the length.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.unicode), name.length), u"b.pkt");
  EXPECT_EQ(PathOf(parent), Path("folder"));
  FSSpec expected;
  ASSERT_EQ(FSMakeFSSpec(kFSVolumeRefNum, folderID_, PStr("b.pkt"), &expected), noErr);
  // The spec FSGetCatalogInfo returns equals one built from folderID_ and the Mac name, so both
  // routes yield the same spec.
  EXPECT_TRUE(spec == expected);
  // Joins the high and low halves of contentModDate into one seconds count.
  UInt64 seconds = (UInt64(info.contentModDate.highSeconds) << 32) | info.contentModDate.lowSeconds;
  EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(std::time(nullptr) + 2082844800LL), 120.0);

  // Only node flags and valence are requested, and null outputs are accepted for everything else.
  ASSERT_EQ(FSGetCatalogInfo(&parent, kFSCatInfoNodeFlags | kFSCatInfoValence, &info, nullptr, nullptr, nullptr),
            noErr);
  EXPECT_NE(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  // valence counts the same 3 items that ioDrNmFls reported.
  EXPECT_EQ(info.valence, 3u);
  EXPECT_EQ(static_cast<SInt32>(info.nodeID), folderID_);

  FSRef missing{};
  // A zeroed FSRef is rejected as a bad ref, not reported as a missing file. A missing path
  // already fails when the ref is made, with fnfErr.
  EXPECT_EQ(FSGetCatalogInfo(&missing, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), errFSBadFSRef);
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(Path("folder/none").c_str()), &missing, nullptr), fnfErr);
  UInt8 small[4];
  // Four bytes cannot hold the path plus its terminator, so the call fails with pathTooLongErr
  // instead of truncating.
  EXPECT_EQ(FSRefMakePath(&file, small, sizeof small), pathTooLongErr);
}

// Three ways of listing folder must agree. Their order is by name, not by creation, since SetUp
// wrote b.pkt before a.txt.
TEST_F(CatalogTest, IterationByIndexAndByIterator) {
  std::vector<std::string> byIndex;
  // Indices start at 1, and the listing ends at index 4, the first index past the last item, which
  // gives fnfErr.
  for (SInt16 index = 1;; ++index) {
    CInfoPBRec pb{};
    Str255 name;
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioDirID = folderID_;
    pb.hFileInfo.ioFDirIndex = index;
    OSErr err = PBGetCatInfoSync(&pb);
    if (err != noErr) {
      EXPECT_EQ(err, fnfErr);
      break;
    }
    byIndex.push_back(FromPascal(name));
    // Each item's spec comes from its parent and name.
    FSSpec spec;
    // Files keep their parent in hFileInfo.ioFlParID and folders keep it in dirInfo.ioDrParID.
    // Both views overlay one record, so the directory bit picks the field to read.
    SInt32 parent = (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) ? pb.dirInfo.ioDrParID : pb.hFileInfo.ioFlParID;
    EXPECT_EQ(FSMakeFSSpec(kFSVolumeRefNum, parent, name, &spec), noErr);
  }
  EXPECT_EQ(byIndex, (std::vector<std::string>{"a.txt", "b.pkt", "c"}));

  // The file-only query skips folders.
  std::vector<std::string> files;
  // PBHGetFInfo indexes files only, so c takes no index and index 3 already fails, ending the loop
  // after two names.
  for (SInt16 index = 1;; ++index) {
    HParamBlockRec pb{};
    Str255 name;
    pb.fileParam.ioNamePtr = name;
    pb.fileParam.ioDirID = folderID_;
    pb.fileParam.ioFDirIndex = index;
    if (PBHGetFInfoSync(&pb) != noErr) break;
    files.push_back(FromPascal(name));
  }
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.pkt"}));

  FSRef folder;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(Path("folder").c_str()), &folder, nullptr), noErr);
  FSIterator iterator = nullptr;
  // Only flat iteration is offered; asking for a subtree fails with errFSIteratorNotSupported.
  EXPECT_EQ(FSOpenIterator(&folder, kFSIterateSubtree, &iterator), errFSIteratorNotSupported);
  ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
  std::vector<std::string> bulk;
  std::vector<bool> directories;
  OSErr err;
  do {
    FSCatalogInfo infos[2];
    HFSUniStr255 names[2];
    FSRef refs[2];
    ItemCount count = 0;
    // Each call returns at most 2 items, so the 3 items take at least two calls. Items returned
    // together with errFSNoMoreItems are still collected, because the body runs before the while
    // test.
    err = FSGetCatalogInfoBulk(iterator, 2, &count, nullptr, kFSCatInfoNodeFlags, infos, refs, nullptr, names);
    EXPECT_LE(count, 2u);
    for (ItemCount i = 0; i < count; ++i) {
      bulk.emplace_back(names[i].unicode, names[i].unicode + names[i].length);
      directories.push_back(infos[i].nodeFlags & kFSNodeIsDirectoryMask);
      // Each returned ref resolves to the path of the name returned beside it.
      EXPECT_EQ(PathOf(refs[i]), Path("folder/") + bulk.back());
    }
  } while (err == noErr);
  EXPECT_EQ(err, errFSNoMoreItems);
  EXPECT_EQ(bulk, (std::vector<std::string>{"a.txt", "b.pkt", "c"}));
  EXPECT_EQ(directories, (std::vector<bool>{false, false, true}));
  // An iterator stays open until it is closed, so the iterator opened above is closed here after
  // the loop.
  EXPECT_EQ(FSCloseIterator(iterator), noErr);

  FSRef file;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(Path("folder/a.txt").c_str()), &file, nullptr), noErr);
  // Opening an iterator on a file fails with errFSNotAFolder.
  EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &iterator), errFSNotAFolder);
}

TEST_F(CatalogTest, FolderIDsResolveBackToTheirPaths) {
  SInt32 subID = FolderID(Path("folder/c"));
  // Looking the same folder up again gives the same ID, so IDs stay stable across lookups.
  EXPECT_EQ(FolderID(Path("folder/c")), subID);

  FSSpec spec;
  ASSERT_EQ(FSMakeFSSpec(kFSVolumeRefNum, folderID_, PStr("b.pkt"), &spec), noErr);
  EXPECT_EQ(spec.parID, folderID_);
  EXPECT_EQ(FromPascal(spec.name), "b.pkt");
  EXPECT_EQ(PathOf(spec), Path("folder/b.pkt"));

  // An empty name names the folder itself, with its parent and name.
  ASSERT_EQ(FSMakeFSSpec(0, subID, nullptr, &spec), noErr);
  EXPECT_EQ(spec.parID, folderID_);
  EXPECT_EQ(FromPascal(spec.name), "c");
  // The root's own spec has parent fsRtParID and maps to the path "/".
  ASSERT_EQ(FSMakeFSSpec(0, fsRtDirID, PStr(""), &spec), noErr);
  EXPECT_EQ(spec.parID, fsRtParID);
  EXPECT_EQ(PathOf(spec), "/");
  // The volume name inside fsRtParID is a second route to the same root.
  ASSERT_EQ(FSMakeFSSpec(0, fsRtParID, PStr(kFSVolumeName), &spec), noErr);
  EXPECT_EQ(PathOf(spec), "/");

  // A missing item in an existing folder still makes a usable spec.
  ASSERT_EQ(FSMakeFSSpec(0, subID, PStr("new.bin"), &spec), fnfErr);
  EXPECT_EQ(PathOf(spec), Path("folder/c/new.bin"));
  // An unknown parent ID gives dirNFErr here, whereas PBGetCatInfoSync reported the same ID as
  // fnfErr.
  EXPECT_EQ(FSMakeFSSpec(0, 0x7FFFFF00, PStr("x"), &spec), dirNFErr);
  // Volume 3 is unknown, so the call gives nsvErr.
  EXPECT_EQ(FSMakeFSSpec(3, subID, PStr("x"), &spec), nsvErr);

  // Specs filled in by hand, or edited after they were made, name what their fields say.
  FSSpec byHand{};
  byHand.vRefNum = kFSVolumeRefNum;
  byHand.parID = folderID_;
  // 6 bytes is the length byte plus the five characters of "a.txt".
  std::memcpy(byHand.name, PStr("a.txt").bytes, 6);
  FSRef ref;
  ASSERT_EQ(FSpMakeFSRef(&byHand, &ref), noErr);
  EXPECT_EQ(PathOf(ref), Path("folder/a.txt"));
  FSSpec edited;
  ASSERT_EQ(FSMakeFSSpec(0, folderID_, PStr("a.txt"), &edited), noErr);
  // Overwriting the name retargets the spec: PathOf follows the fields as they now are, not the
  // item the spec was first made for.
  std::memcpy(edited.name, PStr("b.pkt").bytes, 6);
  EXPECT_EQ(PathOf(edited), Path("folder/b.pkt"));
  // There is no b.pkt under c, so making a ref from the edited spec fails with fnfErr.
  edited.parID = subID;
  EXPECT_EQ(FSpMakeFSRef(&edited, &ref), fnfErr);
}

TEST_F(CatalogTest, NamesWithoutAShortMacFormStillResolve) {
  // 80 'L's plus ".pkt" makes 84 bytes, too long for a Str63.
  const std::string longName = std::string(80, 'L') + ".pkt";
  const std::string diskNames[] = {longName, "\xE6\x97\xA5\xE6\x9C\xAC.txt", "a:b", "caf\xC3\xA9"};
  for (const std::string& disk : diskNames) WriteFile(Path("folder/c/") + disk, disk);
  SInt32 subID = FolderID(Path("folder/c"));

  std::set<std::string> seen;
  for (SInt16 index = 1;; ++index) {
    CInfoPBRec pb{};
    Str63 name;  // the catalog never writes more than 63 bytes, nor reads an indexed query's name
    // The 0xFF fill exposes any byte left unwritten, and the check below confirms that the length
    // written fits in 63.
    std::memset(name, 0xFF, sizeof name);
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioDirID = subID;
    pb.hFileInfo.ioFDirIndex = index;
    if (PBGetCatInfoSync(&pb) != noErr) break;
    ASSERT_LE(name[0], 63);
    FSSpec spec;
    // The short name from an indexed query must round-trip through FSMakeFSSpec to the same disk
    // file. The set compares full paths, so every disk name must be reached.
    ASSERT_EQ(FSMakeFSSpec(0, subID, name, &spec), noErr) << FromPascal(name);
    seen.insert(PathOf(spec));
  }
  std::set<std::string> expected;
  for (const std::string& disk : diskNames) expected.insert(Path("folder/c/") + disk);
  EXPECT_EQ(seen, expected);

  FSSpec spec;
  ASSERT_EQ(SpecFor(Path("folder/c/a:b"), &spec), noErr);
  EXPECT_EQ(FromPascal(spec.name), "a/b");  // ':' on disk is '/' in a Mac name
  ASSERT_EQ(SpecFor(Path("folder/c/caf\xC3\xA9"), &spec), noErr);
  EXPECT_EQ(FromPascal(spec.name), "caf\x8E");  // Mac Roman e acute
  ASSERT_EQ(SpecFor(Path("folder/c/") + longName, &spec), noErr);
  // The long name is shortened to at most 63 bytes but keeps its ".pkt" extension: with length n,
  // substr(n - 4) is the last four characters.
  EXPECT_LE(spec.name[0], 63);
  EXPECT_EQ(FromPascal(spec.name).substr(spec.name[0] - 4), ".pkt");

  // A long name given to FSMakeFSSpec makes the file with its full name.
  const std::string another = std::string(70, 'n');
  // This 70-byte name is over 63 bytes, yet as input it is used whole when the file is created.
  Str255 name;
  std::memcpy(name, PStr(another).bytes, another.size() + 1);
  ASSERT_EQ(FSMakeFSSpec(0, subID, name, &spec), fnfErr);
  ASSERT_EQ(FSpCreate(&spec, 0, 0, 0), noErr);
  EXPECT_TRUE(std::filesystem::exists(Path("folder/c/") + another));
}

// What the user sees, a log or a record gets is the item's own name on disk, whatever the
// short Mac name its spec holds: from a spec, a ref and an alias, for a file that exists
// and for one a spec names before it is made.
TEST_F(CatalogTest, TheOwnNameOnDiskComesFromSpecsRefsAndAliases) {
  const std::string diskNames[] = {
      "capture-from-the-branch-office-router-on-the-third-floor-during-the-long-weekend-2026-12-17.pkt",
      "\u6355\u83B7-\u529E\u516C\u5BA4-\u03A9mega.pkt", "a:b", "caf\u00E9"};
  for (const std::string& disk : diskNames) {
    SCOPED_TRACE(disk);
    const std::string path = Path("folder/c/") + disk;
    FSSpec spec;
    // fnfErr means the spec names a file that is not made yet, and FSpGetDiskName must still give
    // the full disk name.
    ASSERT_EQ(SpecFor(path, &spec), fnfErr) << "not there yet";
    EXPECT_EQ(FSpGetDiskName(&spec), disk);
    ASSERT_EQ(FSpCreate(&spec, 0, 0, 0), noErr);
    ASSERT_TRUE(std::filesystem::exists(path));
    // A spec made again from its folder and Mac name, without the path, names it too.
    FSSpec bare{};
    // bare gets only the volume, parent and short name. Copying spec.name[0] + 1 bytes takes the
    // length byte and the name bytes.
    bare.vRefNum = spec.vRefNum;
    bare.parID = spec.parID;
    std::memcpy(bare.name, spec.name, spec.name[0] + 1u);
    EXPECT_EQ(FSpGetDiskName(&bare), disk);
    FSRef ref;
    ASSERT_EQ(FSpMakeFSRef(&spec, &ref), noErr);
    EXPECT_EQ(FSRefGetDiskName(&ref), disk);
    AliasHandle alias = nullptr;
    // Each disk name's alias yields the disk name as its item name and "c" as its parent name.
    ASSERT_EQ(NewAlias(nullptr, &spec, &alias), noErr);
    std::string name;
    EXPECT_EQ(GetAliasDiskName(alias, asiAliasName, &name), noErr);
    EXPECT_EQ(name, disk);
    EXPECT_EQ(GetAliasDiskName(alias, asiParentName, &name), noErr);
    EXPECT_EQ(name, "c");
    // The alias handle is freed each round; the cast is needed because AliasHandle is its own
    // handle type.
    DisposeHandle(reinterpret_cast<Handle>(alias));
  }
  FSSpec root;
  ASSERT_EQ(SpecFor("/", &root), noErr);
  // The root's disk name is the volume name, not "/".
  EXPECT_EQ(FSpGetDiskName(&root), kFSVolumeName);
}

TEST_F(CatalogTest, FinderTypeAndCreator) {
  struct Case {
    std::string name;
    OSType type;
    OSType creator;
  };
  // The extension is matched without regard to case ("PKT", "Nam"). An unknown extension and a
  // name that is only ".pkt" both get zero codes.
  const Case byExtension[] = {{"trace.PKT", 'eDmP', 'zkSV'}, {"f.flt", 'Fltr', 'zkSV'}, {"d.dcd", 'DCod', 'zkSV'},
                              {"n.Nam", 'TEXT', 'zkSV'},     {"trace.pk", 0, 0},        {".pkt", 0, 0}};
  for (const Case& c : byExtension) {
    WriteFile(Path(c.name), "");
    FSSpec spec;
    ASSERT_EQ(SpecFor(Path(c.name), &spec), noErr);
    FInfo info;
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, c.type) << c.name;
    EXPECT_EQ(info.fdCreator, c.creator) << c.name;
  }

  FSSpec folder;
  ASSERT_EQ(SpecFor(Path("folder"), &folder), noErr);
  FInfo info;
  // A folder has no file Finder info, so the call gives fnfErr.
  EXPECT_EQ(FSpGetFInfo(&folder, &info), fnfErr);

  // Stored codes are kept in user extended attributes, so the rest of the test is skipped where
  // setting one fails.
  if (setxattr(Path("trace.pk").c_str(), "user.probe", "1", 1, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  FSSpec spec;
  ASSERT_EQ(SpecFor(Path("log-window"), &spec), fnfErr);
  // FSpCreate takes the creator before the type, as the read-back of type LogF and creator zkSV
  // shows.
  ASSERT_EQ(FSpCreate(&spec, 'zkSV', 'LogF', 0), noErr);
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdType, FOUR_CHAR_CODE("LogF"));
  EXPECT_EQ(info.fdCreator, FOUR_CHAR_CODE("zkSV"));

  // Stored big-endian, byte for byte.
  char raw[4];
  // The attribute holds the four code bytes in order, so they read as the code's characters.
  ASSERT_EQ(getxattr(Path("log-window").c_str(), "user.skelvar.type", raw, 4), 4);
  EXPECT_EQ(std::string(raw, 4), "LogF");

  // A stored type wins over the extension and survives a rename.
  ASSERT_EQ(SpecFor(Path("trace.PKT"), &spec), noErr);
  info.fdType = 'TEXT';
  info.fdCreator = 'VUVI';
  // These stored codes override the .PKT extension's mapping.
  ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
  ASSERT_EQ(FSpRename(&spec, PStr("renamed.pkt")), noErr);
  ASSERT_EQ(SpecFor(Path("renamed.pkt"), &spec), noErr);
  FInfo back;
  ASSERT_EQ(FSpGetFInfo(&spec, &back), noErr);
  EXPECT_EQ(back.fdType, FOUR_CHAR_CODE("TEXT"));
  EXPECT_EQ(back.fdCreator, FOUR_CHAR_CODE("VUVI"));
  CInfoPBRec pb;
  Str255 name;
  // The catalog query sees the creator that FSpSetFInfo stored.
  ASSERT_EQ(CatInfo(spec.parID, "renamed.pkt", &pb, name), noErr);
  EXPECT_EQ(pb.hFileInfo.ioFlFndrInfo.fdCreator, FOUR_CHAR_CODE("VUVI"));

  // Zero codes fall back to the extension again.
  info.fdType = 0;
  info.fdCreator = 0;
  ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
  ASSERT_EQ(FSpGetFInfo(&spec, &back), noErr);
  // Zeroed codes make renamed.pkt map through its extension again.
  EXPECT_EQ(back.fdType, FOUR_CHAR_CODE("eDmP"));
}

TEST_F(CatalogTest, VolumeQueries) {
  HParamBlockRec pb{};
  Str255 name;
  pb.volumeParam.ioNamePtr = name;
  pb.volumeParam.ioVRefNum = kFSVolumeRefNum;
  ASSERT_EQ(PBHGetVInfoSync(&pb), noErr);
  EXPECT_EQ(FromPascal(name), kFSVolumeName);
  EXPECT_GT(pb.volumeParam.ioVAlBlkSiz, 0u);
  // Free blocks never exceed the total block count.
  EXPECT_LE(pb.volumeParam.ioVFrBlk, pb.volumeParam.ioVNmAlBlks);
  std::filesystem::space_info space = std::filesystem::space("/");
  double free = double(pb.volumeParam.ioVFrBlk) * pb.volumeParam.ioVAlBlkSiz;
  // The free bytes must match the space available on "/" to within one block plus 64 MiB, since
  // other writers may change it between the two reads.
  EXPECT_NEAR(free, double(space.available), double(pb.volumeParam.ioVAlBlkSiz) + 64.0 * 1024 * 1024);

  pb.volumeParam.ioVolIndex = 2;
  // Index 2 asks for a second volume, and there is none, so the call gives nsvErr.
  EXPECT_EQ(PBHGetVInfoSync(&pb), nsvErr);
  pb.volumeParam.ioVolIndex = 0;
  // Index 0 makes the lookup go by ioVRefNum, and 5 names no volume.
  pb.volumeParam.ioVRefNum = 5;
  EXPECT_EQ(PBHGetVInfoSync(&pb), nsvErr);

  GetVolParmsInfoBuffer parms{};
  HParamBlockRec vp{};
  vp.ioParam.ioVRefNum = kFSVolumeRefNum;
  vp.ioParam.ioBuffer = reinterpret_cast<Ptr>(&parms);
  // Only 6 bytes are requested, and ioActCount confirms that exactly that many were returned.
  vp.ioParam.ioReqCount = 6;
  ASSERT_EQ(PBHGetVolParmsSync(&vp), noErr);
  EXPECT_EQ(vp.ioParam.ioActCount, 6);
  EXPECT_GT(parms.vMVersion, 0);
}

TEST_F(CatalogTest, ProcessInformationGivesTheApplicationSpec) {
  ProcessSerialNumber psn{0, kCurrentProcess};
  FSSpec app;
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  // processAppSpec points at caller storage that the call fills with the running application's
  // spec.
  info.processAppSpec = &app;
  ASSERT_EQ(GetProcessInformation(&psn, &info), noErr);
  EXPECT_EQ(PathOf(app), GetApplicationPath());
}

}  // namespace
