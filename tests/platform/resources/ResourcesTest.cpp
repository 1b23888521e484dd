/*
 * Exercises the resource manager against real files in a fresh temporary folder for each test. It
 * covers creating, opening, changing and saving resource files, sharing and releasing handles,
 * searching the chain of open files, reading string lists, and refusing bad changes and damaged
 * files. Files are made either through the API or written directly from a ResourceFileFormat
 * image, and ResourcesTesting::Reset clears the manager's state before and after each test. The
 * save tests use the write hook, which is called with a stage and the temporary file's path, to
 * inspect or replace that file, and they use a forked child that is killed partway through a save.
 */
#include "platform/resources/Resources.h"

#include "platform/files/Files.h"
#include "platform/resources/format/ResourceFileFormat.h"
#include "platform/toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include "tests/support/ForkedChild.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ResourceFileFormat::Entry;

// Holds a length byte followed by the text, and converts to the const unsigned char* that the
// resource calls take for names.
struct PStr {
  unsigned char s[256];
  explicit PStr(const std::string& text) {
    s[0] = UInt8(text.size());
    std::memcpy(s + 1, text.data(), text.size());
  }
  operator const unsigned char*() const { return s; }
};

std::string Text(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

Handle MakeHandle(const std::string& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// A null handle shows as <null>, so a missing resource fails a comparison with a readable message.
std::string Contents(Handle h) {
  return h == nullptr ? std::string("<null>") : std::string(*h, std::size_t(GetHandleSize(h)));
}

std::vector<UInt8> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<UInt8> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<UInt8>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResourcesTesting::Reset();
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the new folder's path.
    char pattern[] = "/tmp/skelvar-res-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    ResourcesTesting::Reset();
    fs::remove_all(mDir);
  }
  std::string Path(const std::string& name) const { return mDir + "/" + name; }

  // Writes a resource file holding the given entries.
  std::string MakeFile(const std::string& name, std::vector<Entry> entries) {
    ResourceFileFormat::Image image;
    image.entries = std::move(entries);
    WriteFile(Path(name), ResourceFileFormat::Encode(image));
    return Path(name);
  }

  std::string mDir;
};

TEST_F(ResourcesTest, FileSurvivesAddChangeRemoveUpdateCloseReopen) {
  CreateResFile(Path("prefs").c_str());
  ASSERT_EQ(ResError(), noErr);
  // Permission 3 opens for reading and writing; permission 1, used elsewhere, opens read-only.
  const ResFileRefNum ref = OpenResFile(Path("prefs").c_str(), 3);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(Count1Types(), 0);

  AddResource(MakeHandle("alpha"), 'pref', 128, PStr("first"));
  ASSERT_EQ(ResError(), noErr);
  // A null name adds an unnamed resource, and ID −5 below checks that negative IDs survive a save.
  AddResource(MakeHandle("beta"), 'pref', 129, nullptr);
  AddResource(MakeHandle("gone"), 'WSta', 1000, PStr("window"));
  Handle keep = MakeHandle(std::string(10, 'k'));
  AddResource(keep, 'Snap', -5, PStr("neg"));
  ASSERT_EQ(ResError(), noErr);
  // The first save writes all four resources, so the later changes apply to a file already on
  // disk.
  UpdateResFile(ref);
  ASSERT_EQ(ResError(), noErr);

  // Change one in place (grown), rename another, remove a third; then close.
  Handle alpha = Get1Resource('pref', 128);
  ASSERT_NE(alpha, nullptr);
  // Grows "alpha" from 5 to 9 bytes; ChangedResource marks it to be written at the next save.
  SetHandleSize(alpha, 9);
  std::memcpy(*alpha, "ALPHA+new", 9);
  ChangedResource(alpha);
  ASSERT_EQ(ResError(), noErr);
  SetResInfo(Get1Resource('pref', 129), 130, PStr("renamed"));
  ASSERT_EQ(ResError(), noErr);
  Handle gone = Get1Resource('WSta', 1000);
  // After RemoveResource the handle is an ordinary one, and the caller disposes of it.
  RemoveResource(gone);
  ASSERT_EQ(ResError(), noErr);
  EXPECT_FALSE(IsResourceHandle(gone));
  DisposeHandle(gone);
  CloseResFile(ref);
  ASSERT_EQ(ResError(), noErr);

  const ResFileRefNum again = OpenResFile(Path("prefs").c_str(), 1);
  ASSERT_GT(again, 0);
  ResType type = 0;
  // Types are indexed from 1; with 'WSta' removed, only 'pref' and 'Snap' remain.
  Get1IndType(&type, 1);
  EXPECT_EQ(type, ResType('pref'));
  Get1IndType(&type, 2);
  EXPECT_EQ(type, ResType('Snap'));
  EXPECT_EQ(Count1Types(), 2);
  EXPECT_EQ(Count1Resources('pref'), 2);
  EXPECT_EQ(Contents(Get1Resource('pref', 128)), "ALPHA+new");
  EXPECT_EQ(Contents(Get1Resource('pref', 130)), "beta");
  // ID 129 no longer exists after the rename, and a lookup that misses sets resNotFound.
  EXPECT_EQ(Get1Resource('pref', 129), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_EQ(Get1Resource('WSta', 1000), nullptr);
  EXPECT_EQ(ResError(), resNotFound);

  ResID id = 0;
  unsigned char name[256];
  GetResInfo(Get1Resource('pref', 130), &id, &type, name);
  EXPECT_EQ(id, 130);
  EXPECT_EQ(Text(name), "renamed");
  Handle snap = Get1IndResource('Snap', 1);
  GetResInfo(snap, &id, &type, name);
  EXPECT_EQ(id, -5);
  EXPECT_EQ(type, ResType('Snap'));
  EXPECT_EQ(Text(name), "neg");
  EXPECT_EQ(Contents(snap), std::string(10, 'k'));
  // Lookup by name ignores letter case and returns the same shared handle as lookup by ID.
  EXPECT_EQ(Get1NamedResource('pref', PStr("FIRST")), Get1Resource('pref', 128));
}

TEST_F(ResourcesTest, FileSpecsCreateAndOpenResourceFiles) {
  FSSpec spec;
  const std::string path = Path("Skelvar Prefs");
  // FSPathMakeFSSpec answers fnfErr for a file not yet created but still fills in spec, which the
  // next call creates.
  ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr), fnfErr);
  FSpCreateResFile(&spec, 'zkSV', 'pref', -1);
  ASSERT_EQ(ResError(), noErr);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdType, OSType('pref'));
  EXPECT_EQ(info.fdCreator, OSType('zkSV'));
  const ResFileRefNum ref = FSpOpenResFile(&spec, fsRdWrPerm);
  ASSERT_GT(ref, 0);
  AddResource(MakeHandle("v"), 'pref', 3697, nullptr);
  CloseResFile(ref);
  ASSERT_EQ(ResError(), noErr);
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdType, OSType('pref')) << "type and creator survive the rewrite";

  // A data file made first (as the preferences store does) becomes a resource file.
  FSSpec other;
  const std::string otherPath = Path("made by FSpCreate");
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(otherPath.c_str()), &other, nullptr);
  ASSERT_EQ(FSpCreate(&other, 'zkSV', 'pref', -1), noErr);
  // FSpCreate leaves an empty data file, which is not a resource file. Opening it fails with
  // eofErr until FSpCreateResFile turns it into an empty resource file.
  EXPECT_EQ(FSpOpenResFile(&other, fsRdPerm), -1);
  EXPECT_EQ(ResError(), eofErr);
  FSpCreateResFile(&other, 'zkSV', 'pref', -1);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_GT(FSpOpenResFile(&other, fsRdPerm), 0);

  FSRef fsref;
  ASSERT_EQ(FSpMakeFSRef(&spec, &fsref), noErr);
  ResFileRefNum viaRef = -1;
  // Reopens the first file through an FSRef with an empty fork name and finds the resource added
  // earlier.
  EXPECT_EQ(FSOpenResourceFile(&fsref, 0, nullptr, fsRdPerm, &viaRef), noErr);
  EXPECT_GT(viaRef, 0);
  EXPECT_EQ(Contents(Get1Resource('pref', 3697)), "v");
}

TEST_F(ResourcesTest, HandlesAreSharedUntilReleasedOrDetached) {
  // Each entry is type, ID, name, attributes and contents; the 'STR ' contents are 6 bytes, a
  // length byte of 5 and then "hello".
  MakeFile("app", {{'STR ', 128, "", 0, Bytes("\x05hello")}, {'TEXT', 1, "", 0, Bytes("txt")}});
  const ResFileRefNum ref = OpenResFile(Path("app").c_str(), 1);
  ASSERT_GT(ref, 0);

  Handle a = GetResource('STR ', 128);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(IsResourceHandle(a));
  // A loaded resource has one handle, so repeated Get calls of either kind return it.
  EXPECT_EQ(GetResource('STR ', 128), a);
  EXPECT_EQ(Get1Resource('STR ', 128), a);
  EXPECT_EQ(HomeResFile(a), ref);
  EXPECT_EQ(GetResourceSizeOnDisk(a), 6);

  // A detached handle is the caller's; the next Get makes a new one.
  DetachResource(a);
  ASSERT_EQ(ResError(), noErr);
  EXPECT_FALSE(IsResourceHandle(a));
  // A detached handle has no home file, so HomeResFile gives −1 and sets resNotFound.
  EXPECT_EQ(HomeResFile(a), -1);
  EXPECT_EQ(ResError(), resNotFound);
  Handle b = GetResource('STR ', 128);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  EXPECT_EQ(Contents(a), Contents(b));
  DisposeHandle(a);

  // Releasing, or disposing directly, lets the next Get load afresh.
  ReleaseResource(b);
  ASSERT_EQ(ResError(), noErr);
  Handle c = GetResource('STR ', 128);
  ASSERT_NE(c, nullptr);
  // Disposing of a resource handle with DisposeHandle still lets the next Get load a new, valid
  // handle.
  DisposeHandle(c);
  Handle d = GetResource('STR ', 128);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsHandleValid(d));
  EXPECT_EQ(Contents(d), std::string("\x05hello", 6));

  // With loading off, the handle stays empty until LoadResource.
  SetResLoad(false);
  Handle t = Get1Resource('TEXT', 1);
  // Loading is switched back on at once, because the setting governs every later Get.
  SetResLoad(true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(GetHandleSize(t), 0);
  // GetMaxResourceSize reports the 3 bytes on disk while the handle is still empty.
  EXPECT_EQ(GetMaxResourceSize(t), 3);
  LoadResource(t);
  EXPECT_EQ(Contents(t), "txt");

  // Closing the file disposes of the handles it still owns.
  CloseResFile(ref);
  EXPECT_EQ(ResError(), noErr);
  // With its only file closed there is no current file, reported as 0, and the string can no
  // longer be found.
  EXPECT_EQ(CurResFile(), 0);
  EXPECT_EQ(GetResource('STR ', 128), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
}

TEST_F(ResourcesTest, ChainSearchesFromTheCurrentFileBackToTheFirst) {
  // The 'STR#' contents are a two-byte count of 2 followed by "one" and "two", each after its
  // length byte, 10 bytes in all.
  MakeFile("app", {{'STR ', 128, "", 0, Bytes("app128")},
                   {'STR ', 129, "", 0, Bytes("app129")},
                   {'STR#', 200, "", 0, Bytes(std::string("\x00\x02\x03one\x03two", 10))}});
  MakeFile("doc", {{'STR ', 128, "", 0, Bytes("doc128")}, {'STR ', 130, "", 0, Bytes("doc130")}});
  const ResFileRefNum app = OpenResFile(Path("app").c_str(), 1);
  const ResFileRefNum doc = OpenResFile(Path("doc").c_str(), 1);
  ASSERT_GT(app, 0);
  ASSERT_GT(doc, 0);
  EXPECT_NE(app, doc);
  // The file opened last becomes current and heads the search chain.
  EXPECT_EQ(CurResFile(), doc);
  // Opening an open file answers its number and leaves the current file alone.
  UseResFile(app);
  EXPECT_EQ(OpenResFile(Path("doc").c_str(), 1), doc);
  EXPECT_EQ(CurResFile(), app);
  UseResFile(doc);

  EXPECT_EQ(Contents(GetResource('STR ', 128)), "doc128");  // the nearer file wins
  EXPECT_EQ(Contents(GetResource('STR ', 129)), "app129");  // found further back
  EXPECT_EQ(Get1Resource('STR ', 129), nullptr);            // current file only
  EXPECT_EQ(ResError(), resNotFound);
  // doc holds IDs 128 and 130, and app holds 128 and 129. The chain count of 3 matches the three
  // distinct IDs, and doc alone has 2.
  EXPECT_EQ(CountResources('STR '), 3);
  EXPECT_EQ(Count1Resources('STR '), 2);
  // 131 is the first ID from 128 up that no file in the chain uses; within doc alone, 129 is free.
  EXPECT_EQ(UniqueID('STR '), 131);
  EXPECT_EQ(Unique1ID('STR '), 129);

  Str255 s;
  // List 200 exists only in app and is found through the chain from doc.
  GetIndString(s, 200, 2);
  EXPECT_EQ(Text(s), "two");

  // From the first file, files opened later are not searched.
  UseResFile(app);
  EXPECT_EQ(Contents(GetResource('STR ', 128)), "app128");
  EXPECT_EQ(GetResource('STR ', 130), nullptr);
  // An unknown file number sets resFNotFound and leaves app current.
  UseResFile(12345);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), app);

  // Closing the current file makes the one before it current.
  UseResFile(doc);
  // Closing doc while it is current makes app current, so 128 now comes from app.
  CloseResFile(doc);
  EXPECT_EQ(CurResFile(), app);
  EXPECT_EQ(Contents(GetResource('STR ', 128)), "app128");
}

TEST_F(ResourcesTest, StringListsAnswerEmptyForMissingOrDamagedItems) {
  // The list claims five items but holds two and a half.
  MakeFile("app", {{'STR#', 1, "", 0, Bytes(std::string("\x00\x05\x01" "a\x02" "bc\x09xy", 10))},
                   {'STR ', 7, "", 0, Bytes("\x03xyz")}});
  ASSERT_GT(OpenResFile(Path("app").c_str(), 1), 0);
  struct Case {
    SInt16 list, index;
    const char* want;
    OSErr err;
  } cases[] = {{1, 1, "a", noErr},         {1, 2, "bc", noErr},        {1, 3, "", resNotFound},
               {1, 6, "", resNotFound},    {1, 0, "", resNotFound},    {1, -1, "", resNotFound},
               {2, 1, "", resNotFound}};
  for (const Case& c : cases) {
    Str255 s;
    // The length byte is preset to 9, so each failing call is seen to set an empty string.
    s[0] = 9;
    GetIndString(s, c.list, c.index);
    EXPECT_EQ(Text(s), c.want) << "list " << c.list << " item " << c.index;
    EXPECT_EQ(ResError(), c.err) << "list " << c.list << " item " << c.index;
  }
  StringHandle h = GetString(7);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Text(*h), "xyz");
}

TEST_F(ResourcesTest, ChangesAreRefusedWhereTheyCannotBeMade) {
  // ID 1 carries resProtected, and the file is opened read-only.
  MakeFile("ro", {{'pref', 1, "", resProtected, Bytes("x")}, {'pref', 2, "", 0, Bytes("y")}});
  const ResFileRefNum ro = OpenResFile(Path("ro").c_str(), 1);
  ASSERT_GT(ro, 0);
  Handle h = MakeHandle("new");
  AddResource(h, 'pref', 3, nullptr);
  EXPECT_EQ(ResError(), wrPermErr);
  // A refused AddResource leaves h an ordinary handle, so it can be added later.
  EXPECT_FALSE(IsResourceHandle(h));
  RemoveResource(Get1Resource('pref', 2));
  EXPECT_EQ(ResError(), wrPermErr);
  CloseResFile(ro);

  const ResFileRefNum again = OpenResFile(Path("ro").c_str(), 1);
  // Opening for writing a file already open read-only gives back the same number, now writable.
  const ResFileRefNum rw = OpenResFile(Path("ro").c_str(), 3);  // reopened for writing
  ASSERT_GT(rw, 0);
  EXPECT_EQ(rw, again);
  AddResource(h, 'pref', 2, nullptr);  // the ID is taken
  EXPECT_EQ(ResError(), addResFailed);
  AddResource(nullptr, 'pref', 9, nullptr);
  EXPECT_EQ(ResError(), addResFailed);
  RemoveResource(Get1Resource('pref', 1));  // protected
  EXPECT_EQ(ResError(), rmvResFailed);
  RemoveResource(h);  // not a resource
  EXPECT_EQ(ResError(), rmvResFailed);
  // Now h is added, and adding the same handle a second time fails because it is already a
  // resource.
  AddResource(h, 'pref', 3, nullptr);
  ASSERT_EQ(ResError(), noErr);
  AddResource(h, 'pref', 4, nullptr);  // already a resource
  EXPECT_EQ(ResError(), addResFailed);
  CloseResFile(rw);

  EXPECT_EQ(OpenResFile(Path("missing").c_str(), 1), -1);
  EXPECT_EQ(ResError(), fnfErr);
  EXPECT_EQ(OpenResFile(mDir.c_str(), 1), -1);
  EXPECT_EQ(ResError(), notAFileErr);
  // An existing resource file is left alone with dupFNErr, while an empty file becomes an empty
  // resource file.
  CreateResFile(Path("ro").c_str());  // an existing resource file is left alone
  EXPECT_EQ(ResError(), dupFNErr);
  WriteFile(Path("empty"), {});
  EXPECT_EQ(OpenResFile(Path("empty").c_str(), 1), -1);
  EXPECT_EQ(ResError(), eofErr);
  CreateResFile(Path("empty").c_str());  // an empty file becomes an empty resource file
  EXPECT_EQ(ResError(), noErr);
  EXPECT_GT(OpenResFile(Path("empty").c_str(), 1), 0);
  // Permission bits do not stop root, so the read-only check runs only for other users.
  if (geteuid() != 0) {
    chmod(Path("ro").c_str(), 0444);
    EXPECT_EQ(OpenResFile(Path("ro").c_str(), 3), -1);
    EXPECT_EQ(ResError(), permErr);
  }
}

TEST_F(ResourcesTest, WritingKeepsModeAndUserAttributes) {
  const std::string path = MakeFile("prefs", {{'pref', 1, "", 0, Bytes("x")}});
  chmod(path.c_str(), 0640);
  // setxattr can fail where user attributes are unsupported, so the attribute check runs only if
  // setting it succeeded.
  const bool xattrs = setxattr(path.c_str(), "user.skelvar.type", "pref", 4, 0) == 0;
  const ResFileRefNum ref = OpenResFile(path.c_str(), 3);
  AddResource(MakeHandle("y"), 'pref', 2, nullptr);
  CloseResFile(ref);
  ASSERT_EQ(ResError(), noErr);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  if (xattrs) {
    char value[8] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.skelvar.type", value, sizeof value), 4);
    EXPECT_STREQ(value, "pref");
  }
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(mDir), fs::directory_iterator()), 1);
}

// A write keeps the file's owner (a run as root over another user's file leaves it that
// user's) and its temporary file is that owner's and readable by no one else until the
// contents are complete; then it takes the file's permissions.
TEST_F(ResourcesTest, WritingKeepsTheOwnerAndTheTemporaryFileIsPrivateUntilComplete) {
  const bool privileged = geteuid() == 0;
  // As root the file is handed to another user and group. Otherwise chown to one's own IDs changes
  // nothing and the checks still apply.
  const uid_t owner = privileged ? uid_t(65534) : geteuid();
  const gid_t group = privileged ? gid_t(65534) : getegid();
  for (const mode_t mode : {mode_t(0600), mode_t(0644)}) {
    const std::string path = MakeFile("prefs", {{'pref', 1, "", 0, Bytes("old")}});
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    std::vector<std::pair<ResourcesTesting::WriteStage, struct stat>> seen;
    // The hook records the temporary file's lstat, which does not follow links, at each stage.
    ResourcesTesting::SetWriteHook([&](ResourcesTesting::WriteStage s, const char* temp) {
      struct stat st{};
      EXPECT_EQ(lstat(temp, &st), 0) << temp;
      seen.emplace_back(s, st);
    });
    const ResFileRefNum ref = OpenResFile(path.c_str(), 3);
    ASSERT_GT(ref, 0);
    AddResource(MakeHandle("new"), 'pref', 2, nullptr);
    CloseResFile(ref);
    ASSERT_EQ(ResError(), noErr);
    ResourcesTesting::SetWriteHook(nullptr);
    // The hook fires twice per save: half written, when the file must be 0600, and then again,
    // when it must carry the file's mode.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, ResourcesTesting::WriteStage::HalfWritten);
    EXPECT_EQ(seen[0].second.st_mode & 07777, 0600u) << "half written";
    EXPECT_EQ(seen[1].second.st_mode & 07777, mode) << "complete";
    for (const auto& [stage, st] : seen) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_uid, owner);
      EXPECT_EQ(st.st_gid, group);
    }
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, mode);
    ResourcesTesting::Reset();
    fs::remove(path);
  }
}

// A link put in the temporary file's place while it is written (by a user who may write
// the folder) is never renamed over the file nor written through: the write fails and
// the file and the link's target keep their contents.
TEST_F(ResourcesTest, ALinkSwappedForTheTemporaryFileNeverReplacesTheFile) {
  // The link's target is a private file whose bytes are kept, to show that nothing was written
  // through the link.
  const std::string victim = MakeFile("victim", {{'priv', 1, "", 0, Bytes("private")}});
  chmod(victim.c_str(), 0600);
  const std::vector<UInt8> victimBefore = ReadFile(victim);
  for (ResourcesTesting::WriteStage stage :
       {ResourcesTesting::WriteStage::HalfWritten, ResourcesTesting::WriteStage::BeforeRename}) {
    const std::string path = MakeFile("prefs", {{'pref', 1, "", 0, Bytes("old")}});
    const std::vector<UInt8> before = ReadFile(path);
    // At the chosen stage the hook replaces the temporary file with a symbolic link to victim.
    ResourcesTesting::SetWriteHook([&](ResourcesTesting::WriteStage s, const char* temp) {
      if (s != stage) return;
      ASSERT_EQ(unlink(temp), 0);
      ASSERT_EQ(symlink(victim.c_str(), temp), 0);
    });
    const ResFileRefNum ref = OpenResFile(path.c_str(), 3);
    ASSERT_GT(ref, 0);
    AddResource(MakeHandle("new"), 'pref', 2, nullptr);
    UpdateResFile(ref);
    // The save must report an error rather than rename the link over prefs or write through it.
    EXPECT_NE(ResError(), noErr);
    ResourcesTesting::SetWriteHook(nullptr);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(ReadFile(victim), victimBefore);
    struct stat st{};
    // lstat shows that prefs itself is still a regular file and not a link.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ResourcesTesting::Reset();
    // Leftover links are removed so the next stage starts with only regular files.
    for (const auto& entry : fs::directory_iterator(mDir)) {
      if (fs::is_symlink(entry.symlink_status())) fs::remove(entry.path());
    }
  }
}

// A process killed while writing leaves the old file whole and readable.
TEST_F(ResourcesTest, WriteKilledMidwayLeavesTheOldFile) {
  for (ResourcesTesting::WriteStage stage :
       {ResourcesTesting::WriteStage::HalfWritten, ResourcesTesting::WriteStage::BeforeRename}) {
    const std::string path =
        MakeFile("prefs", {{'pref', 1, "one", 0, Bytes("old contents")}});
    const std::vector<UInt8> before = ReadFile(path);
    // The child opens the file, queues a new 4 MiB resource (4 << 20 bytes) and a removal, and
    // kills itself at the chosen stage. A return of 2 marks a failed open, and 3 marks a hook that
    // never fired.
    const pid_t child = forked::Fork([&]() -> int {
      const ResFileRefNum ref = OpenResFile(path.c_str(), 3);
      if (ref < 0) return 2;
      Handle big = NewHandle(4 << 20);
      std::memset(*big, 0x5A, 4 << 20);
      AddResource(big, 'pref', 2, nullptr);
      RemoveResource(Get1Resource('pref', 1));
      ResourcesTesting::SetWriteHook([stage](ResourcesTesting::WriteStage s, const char*) {
        if (s == stage) raise(SIGKILL);
      });
      UpdateResFile(ref);
      return 3;  // the hook did not fire
    });
    ASSERT_GE(child, 0);
    // A killed child is expected to end as 128 + SIGKILL; an empty result means it never ended.
    const std::optional<int> status = forked::Wait(child);
    ASSERT_TRUE(status) << "the child did not end";
    EXPECT_EQ(*status, 128 + SIGKILL) << "the child's end (" << forked::kThrew << ": it threw)";

    // The old file must be unchanged byte for byte, so neither the removal nor the new resource
    // reached it.
    EXPECT_EQ(ReadFile(path), before);
    const ResFileRefNum ref = OpenResFile(path.c_str(), 3);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(Contents(Get1Resource('pref', 1)), "old contents");
    EXPECT_EQ(Get1Resource('pref', 2), nullptr);
    // The next write still works beside the stray temporary file.
    AddResource(MakeHandle("later"), 'pref', 3, nullptr);
    CloseResFile(ref);
    ASSERT_EQ(ResError(), noErr);
    ASSERT_GT(OpenResFile(path.c_str(), 1), 0);
    EXPECT_EQ(Contents(Get1Resource('pref', 3)), "later");
    ResourcesTesting::Reset();
  }
}

// Damaged and truncated files are refused with an error code, never read out of bounds.
TEST_F(ResourcesTest, DamagedFilesGiveErrors) {
  // The contents are 6, 2 and 2 bytes, so a 10-byte data area follows the 32-byte header.
  ResourceFileFormat::Image image;
  image.entries = {{'STR ', 1, "name", 0, Bytes("abcdef")}, {'STR ', 2, "", 0, Bytes("gh")},
                   {'TEXT', 3, "", 0, Bytes("ij")}};
  const std::vector<UInt8> good = ResourceFileFormat::Encode(image);
  // Map starts at 32 + 10 = 42: u16 types, 'STR ' u16 2, ref {id, attr, off, len, name}...
  const std::size_t map = 42;
  // with overwrites bytes at an offset, cut keeps the first n bytes, and grow appends bytes; each
  // starts from the good encoding.
  auto with = [&](std::size_t at, std::vector<UInt8> bytes) {
    std::vector<UInt8> v = good;
    std::copy(bytes.begin(), bytes.end(), v.begin() + std::ptrdiff_t(at));
    return v;
  };
  auto cut = [&](std::size_t n) { return std::vector<UInt8>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  auto grow = [&](std::vector<UInt8> extra) {
    std::vector<UInt8> v = good;
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  // The first reference begins at map+8 with a two-byte ID and one attribute byte, so its offset
  // field is at map+11 and its name length byte at map+19. With the name "name" it is 16 bytes
  // long, so the second reference's ID is at map+24, and after that reference's 12 bytes the
  // 'TEXT' type begins at map+36. An offset of 8 puts 6 bytes at 8..13, past the 10-byte data
  // area.
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
    OSErr err;
  } cases[] = {
      {"empty", {}, eofErr},
      {"shorter than the header", cut(20), eofErr},
      {"map cut off", cut(good.size() - 3), eofErr},
      {"data cut off", cut(36), eofErr},
      {"wrong magic", with(0, {'X'}), mapReadErr},
      {"unknown version", with(5, {2}), mapReadErr},
      {"huge map length", with(20, {0xFF, 0xFF, 0xFF, 0xF0}), eofErr},
      {"huge data length", with(12, {0xFF, 0xFF, 0xFF, 0xF0}), eofErr},
      {"stray bytes after the map", grow({0}), mapReadErr},
      {"too many types", with(map, {0x00, 0x09}), mapReadErr},
      {"too many resources", with(map + 6, {0x00, 0x30}), mapReadErr},
      {"type with no resources", with(map + 6, {0x00, 0x00}), mapReadErr},
      {"contents past the data area", with(map + 8 + 3, {0x00, 0x00, 0x00, 0x08}), mapReadErr},
      {"offset wraps around", with(map + 8 + 3, {0xFF, 0xFF, 0xFF, 0xFF}), mapReadErr},
      {"name runs past the map", with(map + 8 + 11, {0xFF}), mapReadErr},
      {"same ID twice", with(map + 8 + 16, {0x00, 0x01}), mapReadErr},
      {"same type twice", with(map + 8 + 16 + 12, {'S', 'T', 'R', ' '}), mapReadErr},
  };
  for (const Case& c : cases) {
    WriteFile(Path("bad"), c.bytes);
    // Each damaged file must be refused with −1 and the error listed for its case.
    EXPECT_EQ(OpenResFile(Path("bad").c_str(), 1), -1) << c.what;
    EXPECT_EQ(ResError(), c.err) << c.what;
  }
  WriteFile(Path("bad"), good);
  EXPECT_GT(OpenResFile(Path("bad").c_str(), 1), 0) << "the undamaged file";

  // Random damage: every outcome is a clean answer (the sanitizers watch the reads).
  std::mt19937 random(1234);
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<UInt8> v = good;
    // One to four random bytes are overwritten, and one round in four is also cut to a random
    // length.
    const int flips = 1 + int(random() % 4);
    for (int i = 0; i < flips; ++i) {
      v[random() % v.size()] = UInt8(random());
    }
    if (random() % 4 == 0) {
      v.resize(random() % v.size());
    }
    ResourceFileFormat::Image out;
    // Decode is called directly and may answer only success or one of the two refusal codes.
    const OSErr err = ResourceFileFormat::Decode(v.data(), v.size(), out);
    ASSERT_TRUE(err == noErr || err == eofErr || err == mapReadErr) << err;
    refused += err != noErr;
  }
  // At least one round must be refused, so the damage really reaches the checks.
  EXPECT_GT(refused, 0);
}

}  // namespace
