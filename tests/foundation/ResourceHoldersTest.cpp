/*
 * Checks the holders that release or close what they own when they go out of scope, plus the file,
 * folder and catalog iterators and XFile's read and write calls. TempFolder gives each test a
 * fresh folder made by mkdtemp and deletes the whole tree in TearDown. Its Spec and FolderID
 * helpers turn paths into the FSSpec and folder ID values the toolbox-style classes take. The
 * iterator tests hand CollectNames a set owned by the test, and afterwards compare that set with
 * the names expected.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/CCFMutableString.h"
#include "foundation/CFileDescriptor.h"
#include "foundation/FileIterator.h"
#include "foundation/StCFObject.h"
#include "foundation/StFSIterator.h"
#include "foundation/StFileDeleter.h"
#include "foundation/StResourceFile.h"
#include "foundation/XFile.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/resources/Resources.h"

namespace {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/holders-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
  }
  void TearDown() override { fs::remove_all(mRoot); }

  FSSpec Spec(const std::string& path) {
    FSSpec spec{};
    // fnfErr is accepted as well as noErr because many tests build a spec for a file they have not
    // created yet, such as a.rsrc or missing.
    OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    EXPECT_TRUE(err == noErr || err == fnfErr) << err;
    return spec;
  }

  // Asks the catalog about the folder named by its own spec. For a folder, PBGetCatInfoSync
  // returns the folder's own directory ID in ioDrDirID, which replaces the parent ID passed in.
  long FolderID(const std::string& path) {
    FSSpec spec = Spec(path);
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = spec.name;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    pb.dirInfo.ioDrDirID = spec.parID;
    EXPECT_EQ(PBGetCatInfoSync(&pb), noErr);
    return pb.dirInfo.ioDrDirID;
  }

  std::string mRoot;
};

// Reads a length-prefixed string: "\x03abc" gives "abc", and any bytes after the count are
// ignored.
std::string PString(ConstStr255Param text) {
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Records the names of the files it is offered; deleted by the iterator.
class CollectNames : public CFileAction {
 public:
  explicit CollectNames(std::set<std::string>& names) : mNames(names) {}
  // A false result keeps the file away from DoAction, so a file named skip never reaches the set
  // at any depth.
  bool FilterFile(CInfoPBRec& info) override { return PString(info.hFileInfo.ioNamePtr) != "skip"; }
  void DoAction(CInfoPBRec& info) override { mNames.insert(PString(info.hFileInfo.ioNamePtr)); }

 private:
  // This refers to the test's set, so the set has to outlive the iterator that owns this action.
  std::set<std::string>& mNames;
};

class ForkAPIFile : public XFile {
 public:
  // Stores api in s_nAPI before the object is used. The XFile test uses this to run the same
  // checks once with 1 and once with 2.
  ForkAPIFile(const FSSpec& spec, UInt8 api) : XFile(spec) { s_nAPI = api; }
};

}  // namespace

TEST(StCFObject, ReleasesWhatItHoldsUnlessReleasedFirst) {
  CFStringRef text = CFStringCreateWithCString(nullptr, "held", kCFStringEncodingMacRoman);
  // The extra retain raises the count to 2, so the count of 1 checked after the first holder's
  // scope shows that the holder released exactly once.
  CFRetain(text);
  {
    StCFObject holder(text);
    EXPECT_EQ(holder.get(), text);
  }
  EXPECT_EQ(CFGetRetainCount(text), 1);
  {
    StCFObject holder(text);
    // release hands the reference back without releasing it, so the count stays at 1 until the
    // CFRelease below.
    EXPECT_EQ(holder.release(), text);
    EXPECT_EQ(holder.get(), nullptr);
  }
  EXPECT_EQ(CFGetRetainCount(text), 1);
  CFRelease(text);
  // A holder of null has to be destroyed without touching the reference count.
  StCFObject empty(nullptr);
}

TEST(CCFMutableString, ReadsMacRomanText) {
  // The MacRoman byte 0x8E is expected to come out as U+00E9, keeping the length at four
  // characters.
  CCFMutableString text("Caf\x8E");
  CFStringRef ref = text;
  ASSERT_EQ(CFStringGetLength(ref), 4);
  EXPECT_EQ(CFStringGetCharacterAtIndex(ref, 3), 0x00E9);
}

TEST_F(TempFolder, FileDeleterAndDescriptorOwnership) {
  std::string doomed = mRoot + "/doomed";
  std::string kept = mRoot + "/kept";
  std::ofstream(doomed) << "x";
  std::ofstream(kept) << "x";
  {
    // On scope exit a deletes its file. b gives up ownership through Release, so kept survives. c
    // names a file that never existed and d names nothing, and neither may throw.
    StFileDeleter a(doomed);
    StFileDeleter b(kept);
    b.Release();
    StFileDeleter c(mRoot + "/never-existed");
    StFileDeleter d("");
  }
  EXPECT_FALSE(fs::exists(doomed));
  EXPECT_TRUE(fs::exists(kept));

  int fd = open(kept.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  { CFileDescriptor owner(fd); }
  // fcntl returns -1 on a descriptor that is not open, which shows that the owner closed fd in its
  // destructor.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  { CFileDescriptor none(-1); }
}

TEST_F(TempFolder, ResourceForkBecomesCurrentAndIsClosedOnlyWhenOpenedHere) {
  FSSpec aSpec = Spec(mRoot + "/a.rsrc");
  FSSpec bSpec = Spec(mRoot + "/b.rsrc");
  FSpCreateResFile(&aSpec, 'zkSV', 'pref', 0);
  FSpCreateResFile(&bSpec, 'zkSV', 'pref', 0);
  LFile a(aSpec);
  LFile b(bSpec);
  SInt16 aRef = a.OpenResourceFork(fsRdWrPerm);
  // Making a's fork current first lets the checks below see each holder restore it.
  UseResFile(aRef);
  {
    // b's fork is not open yet, so the holder opens it and makes it current. On exit it closes it
    // again, giving refnum -1, and restores a.
    StResourceFork fork(&b, fsRdWrPerm);
    EXPECT_NE(b.GetResourceForkRefNum(), -1);
    EXPECT_EQ(CurResFile(), b.GetResourceForkRefNum());
  }
  EXPECT_EQ(b.GetResourceForkRefNum(), -1);
  EXPECT_EQ(CurResFile(), aRef);

  SInt16 bRef = b.OpenResourceFork(fsRdWrPerm);
  UseResFile(aRef);
  {
    // This time the fork is already open, so the holder only switches the current file. It leaves
    // the fork open, as the refnum check after it shows.
    StResourceFork fork(&b, fsRdWrPerm);
    EXPECT_EQ(CurResFile(), bRef);
  }
  EXPECT_EQ(b.GetResourceForkRefNum(), bRef);
  EXPECT_EQ(CurResFile(), aRef);
  {
    // StResourceFile makes bRef current only for its scope and then returns to the file that was
    // current before.
    StResourceFile saved(bRef, true);
    EXPECT_EQ(CurResFile(), bRef);
  }
  EXPECT_EQ(CurResFile(), aRef);
  // A refnum of -1 makes the constructor throw instead of switching.
  EXPECT_THROW(StResourceFile(-1, true), LException);
  b.CloseResourceFork();
  a.CloseResourceFork();
}

// A depth of 0 lists only the root's own files, 1 adds sub, and 2 adds sub/deeper. The file named
// skip is left out at every depth by the filter.
TEST_F(TempFolder, FileIteratorHonoursTheMaximumDepth) {
  fs::create_directories(mRoot + "/sub/deeper");
  std::ofstream(mRoot + "/top") << "";
  std::ofstream(mRoot + "/skip") << "";
  std::ofstream(mRoot + "/sub/inner") << "";
  std::ofstream(mRoot + "/sub/deeper/deepest") << "";
  long rootID = FolderID(mRoot);
  FSSpec root = Spec(mRoot);

  struct Case {
    SInt16 maxDepth;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {0, {"top"}},
      {1, {"top", "inner"}},
      {2, {"top", "inner", "deepest"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxDepth);
    std::set<std::string> names;
    // A new action is made on each pass because the iterator owns it and deletes it.
    StFileIterator iterator(root.vRefNum, rootID, new CollectNames(names), c.maxDepth);
    EXPECT_NE(iterator.Execute(), noErr);  // the error after the last item
    EXPECT_EQ(names, c.names);
  }
}

// Next returns false at once for an empty folder. For a full one it returns both files and
// subfolders, each with parID set to the folder listed. Once the items run out, it keeps returning
// false.
TEST_F(TempFolder, FolderIteratorHandsOutEachItemOnce) {
  fs::create_directory(mRoot + "/empty");
  FSSpec spec{};
  CFileIterator none(Spec(mRoot).vRefNum, FolderID(mRoot + "/empty"));
  EXPECT_FALSE(none.Next(spec));

  fs::create_directory(mRoot + "/full");
  fs::create_directory(mRoot + "/full/folder");
  std::ofstream(mRoot + "/full/file") << "";
  CFileIterator items(Spec(mRoot).vRefNum, FolderID(mRoot + "/full"));
  std::set<std::string> names;
  while (items.Next(spec)) {
    names.insert(PString(spec.name));
    EXPECT_EQ(spec.parID, FolderID(mRoot + "/full"));
  }
  EXPECT_EQ(names, (std::set<std::string>{"file", "folder"}));
  EXPECT_FALSE(items.Next(spec));
}

TEST_F(TempFolder, FSIteratorOpensOrThrows) {
  FSRef ref{};
  // FSPathMakeRef needs an existing path, unlike Spec, which allows a missing leaf.
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(mRoot.c_str()), &ref, nullptr), noErr);
  {
    StFSIterator iterator(ref, kFSIterateFlat);
    EXPECT_NE(iterator.get(), nullptr);
  }
  FSRef invalid{};
  // A zeroed FSRef makes the constructor throw instead of holding a null iterator.
  EXPECT_THROW(StFSIterator(invalid, kFSIterateFlat), LException);
}

TEST_F(TempFolder, XFileReadsAndWritesThroughEitherSetOfCalls) {
  for (UInt8 api : {UInt8(1), UInt8(2)}) {
    SCOPED_TRACE(int(api));
    std::string path = mRoot + "/x" + std::to_string(api);
    ForkAPIFile file(Spec(path), api);
    // Before Open, Read returns 0 and Close returns false.
    EXPECT_EQ(file.Read(nullptr, 1), 0u);
    EXPECT_FALSE(file.Close());
    ASSERT_TRUE(file.Open(fsRdWrPerm, XFile::kCreateAndOpen, 'TEXT', 'zkSV'));
    EXPECT_EQ(file.Write("hello world", 11), 11u);
    EXPECT_EQ(file.GetSize(), 11);
    // Position 6 is just past "hello ", so reading 5 bytes gives "world" and leaves the position
    // at 11.
    EXPECT_TRUE(file.SetPosition(6, fsFromStart));
    char buffer[5] = {};
    EXPECT_EQ(file.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.GetPosition(), 11);
    // Shrinking to 5 keeps "hello", and the byte count on disk after Close confirms it.
    EXPECT_TRUE(file.SetSize(5));
    EXPECT_EQ(file.GetSize(), 5);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(fs::file_size(path), 5u);

    // Creating over an existing name fails and leaves the file.
    ForkAPIFile again(Spec(path), api);
    EXPECT_FALSE(again.Open(fsRdWrPerm, XFile::kCreateAndOpen, 'TEXT', 'zkSV'));
    EXPECT_TRUE(fs::exists(path));
    // Delete is called while the file is still open for reading and is still expected to succeed.
    EXPECT_TRUE(again.Open(fsRdPerm, XFile::kOpenExisting, 0, 0));
    EXPECT_TRUE(again.Delete());
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(TempFolder, XFileOpenOfAMissingFileFails) {
  ForkAPIFile file(Spec(mRoot + "/missing"), 2);
  EXPECT_FALSE(file.Open(fsRdWrPerm, XFile::kOpenExisting, 0, 0));
  // A failed open leaves the object closed and must not create the file.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(fs::exists(mRoot + "/missing"));
}
