#include "shared2/mac/UFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "shared2/mac/ULeftTemporaryFiles.h"
#include "tests/support/AsAnotherUser.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/HungPaths.h"
#include "tests/support/KillDuringSave.h"

namespace {

namespace fs = std::filesystem;

class UFileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ufileutils-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
  }
  void TearDown() override { fs::remove_all(mRoot); }

  FSSpec Spec(const std::string& path) {
    FSSpec spec{};
    Boolean isDirectory = false;
    OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isDirectory);
    EXPECT_TRUE(err == noErr || err == fnfErr) << err;
    return spec;
  }

  void Touch(const std::string& path, const std::string& contents = "") {
    std::ofstream(path) << contents;
  }

  std::string mRoot;
};

std::string PString(ConstStr255Param text) {
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

TEST_F(UFileUtilsTest, DirectoryIDOfAFolderIsItsOwnAndOfAFileItsFolders) {
  fs::create_directory(mRoot + "/sub");
  Touch(mRoot + "/sub/file.txt");
  FSSpec folder = Spec(mRoot + "/sub");
  FSSpec file = Spec(mRoot + "/sub/file.txt");

  long folderID = 0;
  Boolean isDirectory = false;
  ASSERT_EQ(FSpGetDirectoryID(&folder, &folderID, &isDirectory), noErr);
  EXPECT_TRUE(isDirectory);
  EXPECT_EQ(folderID, file.parID);

  long fileDirID = 0;
  ASSERT_EQ(FSpGetDirectoryID(&file, &fileDirID, &isDirectory), noErr);
  EXPECT_FALSE(isDirectory);
  EXPECT_EQ(fileDirID, folderID);

  long self = 0;
  ASSERT_EQ(GetDirectoryID(file.vRefNum, folderID, nullptr, &self, &isDirectory), noErr);
  EXPECT_EQ(self, folderID);
  EXPECT_TRUE(isDirectory);

  FSSpec missing = Spec(mRoot + "/sub/none");
  EXPECT_EQ(FSpGetDirectoryID(&missing, &self, &isDirectory), fnfErr);
}

TEST_F(UFileUtilsTest, ExistenceSizesAndEquality) {
  Touch(mRoot + "/data", "12345");
  FSSpec file = Spec(mRoot + "/data");
  EXPECT_TRUE(FileExists(&file));
  long data = -1;
  long resources = -1;
  ASSERT_EQ(FSpGetFileSize(&file, &data, &resources), noErr);
  EXPECT_EQ(data, 5);
  EXPECT_EQ(resources, 0);
  FSSpec missing = Spec(mRoot + "/missing");
  EXPECT_FALSE(FileExists(&missing));
  EXPECT_NE(FSpGetFileSize(&missing, &data, &resources), noErr);

  FSSpec upper = file;
  c2pstrcpy(upper.name, "DATA");
  EXPECT_TRUE(IsEqualFSSpec(&file, &upper));
  c2pstrcpy(upper.name, "d\x8Ata");  // a with a diacritical mark
  EXPECT_FALSE(IsEqualFSSpec(&file, &upper));
}

TEST(UFileUtils, MakeLegalFileName) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", "Untitled"},
      {".profile", "_profile"},
      {"a/b:c\rd", "a b c d"},
      {std::string(40, 'x'), std::string(31, 'x')},
      {"." + std::string(39, 'y'), "_" + std::string(30, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Str255 in;
    StdStringToPascal(c.in, in);
    Str255 out;
    MakeLegalFileName(in, out);
    EXPECT_EQ(PString(out), c.out);
  }
}

TEST_F(UFileUtilsTest, SearchWalksFilesAndTheFoldersItMayEnter) {
  fs::create_directories(mRoot + "/a/deep");
  fs::create_directory(mRoot + "/skip");
  Touch(mRoot + "/top");
  Touch(mRoot + "/a/one");
  Touch(mRoot + "/a/deep/two");
  Touch(mRoot + "/skip/hidden");
  FSSpec root = Spec(mRoot);
  long rootID = 0;
  Boolean isDirectory = false;
  ASSERT_EQ(FSpGetDirectoryID(&root, &rootID, &isDirectory), noErr);

  std::set<std::string> seen;
  auto match = [](SFileSearchRec* record) {
    static_cast<std::set<std::string>*>(record->data)
        ->insert(PString(record->pb.hFileInfo.ioNamePtr) + "@" + std::to_string(record->depth));
  };
  auto folder = [](SFileSearchRec* record) -> Boolean {
    return PString(record->pb.hFileInfo.ioNamePtr) != "skip";
  };
  EXPECT_EQ(SearchFiles(root.vRefNum, rootID, match, folder, 0, &seen), fnfErr);
  EXPECT_EQ(seen, (std::set<std::string>{"top@0", "one@1", "two@2"}));

  // A match that sets the found flag ends the walk with the result it chose.
  auto stop = [](SFileSearchRec* record) {
    record->found = true;
    record->result = noErr;
    ++*static_cast<int*>(record->data);
  };
  int calls = 0;
  EXPECT_EQ(SearchFiles(root.vRefNum, rootID, stop, nullptr, 0, &calls), noErr);
  EXPECT_EQ(calls, 1);
}

TEST_F(UFileUtilsTest, SearchDoesNotFollowAFolderLinkForever) {
  fs::create_directory(mRoot + "/loop");
  fs::create_directory_symlink(mRoot, mRoot + "/loop/back");
  Touch(mRoot + "/file");
  FSSpec root = Spec(mRoot);
  long rootID = 0;
  Boolean isDirectory = false;
  ASSERT_EQ(FSpGetDirectoryID(&root, &rootID, &isDirectory), noErr);
  int files = 0;
  auto count = [](SFileSearchRec* record) { ++*static_cast<int*>(record->data); };
  EXPECT_EQ(SearchFiles(root.vRefNum, rootID, count, nullptr, 0, &files), fnfErr);
  EXPECT_GE(files, 1);
}

TEST(UFileUtils, TemporaryFilesAreNumberedAndDeletedByPrefix) {
  FSSpec first{};
  FSSpec second{};
  ASSERT_EQ(CreateTemporaryFile('zTst', 'zkSV', 'TEXT', &first), noErr);
  ASSERT_EQ(CreateTemporaryFile('zTst', 'zkSV', 'TEXT', &second), noErr);
  std::string a = PString(first.name);
  std::string b = PString(second.name);
  ASSERT_EQ(a.rfind("zTst-tmp-", 0), 0u) << a;
  ASSERT_EQ(b.rfind("zTst-tmp-", 0), 0u) << b;
  EXPECT_GT(std::stoul(b.substr(9)), std::stoul(a.substr(9)));
  EXPECT_TRUE(FileExists(&first));

  FSSpec other{};
  ASSERT_EQ(CreateTemporaryFile('oThr', 'zkSV', 'TEXT', &other), noErr);
  SInt16 openRef = 0;
  ASSERT_EQ(FSpOpenDF(&second, fsRdPerm, &openRef), noErr);
  EXPECT_EQ(DeleteTemporaryFiles('zTst'), noErr);
  EXPECT_FALSE(FileExists(&first));
  EXPECT_TRUE(FileExists(&second));  // open files stay
  EXPECT_TRUE(FileExists(&other));
  FSClose(openRef);
  EXPECT_EQ(DeleteTemporaryFiles('zTst'), noErr);
  EXPECT_FALSE(FileExists(&second));
  FSpDelete(&other);
}

TEST_F(UFileUtilsTest, PathsAndFreeSpace) {
  fs::create_directory(mRoot + "/p");
  Touch(mRoot + "/p/f");
  FSSpec file = Spec(mRoot + "/p/f");
  Handle path = PathNameFromFSSpec(&file);
  ASSERT_NE(path, nullptr);
  std::string text(*path + 1, UInt8((*path)[0]));
  DisposeHandle(path);
  std::string tail = fs::path(mRoot).filename().string() + ":p:";
  EXPECT_EQ(text.rfind(std::string(kFSVolumeName) + ":", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  std::string posix = mRoot + "/p/f";
  FSSpec resolved{};
  ASSERT_EQ(PathNameToFSSpec(posix.c_str(), SInt16(posix.size()), &resolved), noErr);
  EXPECT_TRUE(IsEqualFSSpec(&resolved, &file));

  EXPECT_TRUE(HasFreeDiskSpace(file.vRefNum, 0));
  EXPECT_FALSE(HasFreeDiskSpace(12345, 0));
  unsigned long bytes = 0;
  EXPECT_NE(GetFreeDiskSpace(12345, &bytes), noErr);
  EXPECT_FALSE(HasCatSearch(file.vRefNum));
}

TEST_F(UFileUtilsTest, TouchFolderSetsItsModificationTime) {
  fs::create_directory(mRoot + "/t");
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(mRoot + "/t", old);
  FSSpec folder = Spec(mRoot + "/t");
  ASSERT_EQ(TouchFolder(&folder), noErr);
  EXPECT_GT(fs::last_write_time(mRoot + "/t"), old + std::chrono::hours(47));
}

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file's contents: `fill` repeated, each copy of 1,000 bytes ending in a newline.
std::string Pages(char fill, int pages) {
  std::string page(999, fill);
  page += '\n';
  std::string all;
  for (int i = 0; i < pages; ++i) all += page;
  return all;
}

}  // namespace

// A safe save killed at many moments of writing some megabytes: the file is always the
// old one or the new one whole; the next save sweeps what the killed one left.
TEST_F(UFileUtilsTest, SafeSaveKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  const std::string path = mRoot + "/names.nam";
  const std::string older = Pages('o', 3000);
  const std::string newer = Pages('n', 4000);
  const FSSpec spec = Spec(path);
  int sawNew = 0;
  int sawTemporary = 0;
  for (const killtest::Micros moment : killtest::Moments(16, killtest::Micros(150000))) {
    ASSERT_EQ(FSpSaveFileSafely(&spec, 'zkSV', 'TEXT', older.data(), long(older.size())), noErr);
    killtest::KillWhileSaving(
        [&] { FSpSaveFileSafely(&spec, 'zkSV', 'TEXT', newer.data(), long(newer.size())); }, moment);
    const std::string left = Contents(path);
    ASSERT_TRUE(left == older || left == newer) << moment.count() << " us: " << left.size() << " bytes";
    sawNew += left == newer ? 1 : 0;
    sawTemporary += std::distance(fs::directory_iterator(mRoot), {}) > 1 ? 1 : 0;

    const std::string last = Pages('l', 10);
    ASSERT_EQ(FSpSaveFileSafely(&spec, 'zkSV', 'TEXT', last.data(), long(last.size())), noErr);
    EXPECT_EQ(Contents(path), last);
    EXPECT_EQ(std::distance(fs::directory_iterator(mRoot), {}), 1) << "the killed save's file was swept";
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, OSType('TEXT'));
  }
  std::printf("kills after the new file was in place: %d of 16; that left a temporary file: %d\n",
              sawNew, sawTemporary);
}

TEST_F(UFileUtilsTest, SweepTakesOnlyTemporaryFilesOfEndedProcesses) {
  const std::string running = ".~" + std::to_string(::getpid()) + "-3.tmp";
  const std::vector<std::string> kept = {running, "notes.tmp", ".~12-x.tmp", ".~0-1.tmp", "a.nam"};
  const std::vector<std::string> stray = {".~2147483646-0.tmp", ".~2147483645-12.tmp"};
  for (const auto& names : {kept, stray}) {
    for (const std::string& name : names) Touch(mRoot + "/" + name, "x");
  }
  fs::create_directory(mRoot + "/.~2147483644-1.tmp");  // not a file
  RemoveStrayTemporaryFiles(mRoot);
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(mRoot + "/" + name)) << name;
  for (const std::string& name : stray) EXPECT_FALSE(fs::exists(mRoot + "/" + name)) << name;
  EXPECT_TRUE(fs::exists(mRoot + "/.~2147483644-1.tmp"));
  EXPECT_EQ(SafeSaveProcessOf(".~42-7.tmp"), 42);
  EXPECT_EQ(SafeSaveProcessOf(".~42-7.tmpx"), 0);
  EXPECT_EQ(SafeSaveProcessOf(".~99999999999-7.tmp"), 0);
}

// A temporary file that a save left at exit holding the new contents is recorded: the next
// save into its folder keeps it (named any way that leads to it) and removes only the
// unrecorded one. The record drops the entry once the file is gone.
TEST_F(UFileUtilsTest, SaveKeepsARecordedTemporaryFileAndTheRecordDropsItOnceGone) {
  fs::create_directory(mRoot + "/prefs");
  fs::create_directory(mRoot + "/saves");
  const std::string record = mRoot + "/prefs/left";
  SetLeftTemporaryRecordPath(record);
  struct StUnset {
    ~StUnset() { SetLeftTemporaryRecordPath(std::string()); }
  } unset;
  const std::string left = mRoot + "/saves/.~2147483646-0.tmp";
  const std::string stray = mRoot + "/saves/.~2147483645-3.tmp";
  Touch(left, "new packets");
  Touch(stray, "x");
  ASSERT_EQ(
      RecordLeftTemporaries({{mRoot + "/saves/../saves/.~2147483646-0.tmp", mRoot + "/saves/save.pkt"}}),
      noErr);
  const std::string bytes = "saved";
  const FSSpec other = Spec(mRoot + "/saves/other.pkt");
  ASSERT_EQ(FSpSaveFileSafely(&other, 'zkSV', 'TEXT', bytes.data(), long(bytes.size())), noErr);
  ASSERT_TRUE(fs::exists(left)) << "the recorded temporary file stays";
  std::ifstream in(left);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new packets");
  EXPECT_FALSE(fs::exists(stray)) << "an unrecorded one goes";

  for (int start = 0; start < 2; ++start) {
    const SLeftTemporaryLooks left = LookAtLeftTemporaries(std::chrono::seconds(60));
    ASSERT_EQ(left.looks.size(), 1u) << "told at every start while there";
    EXPECT_EQ(left.looks[0].state, SLeftTemporaryLook::EState::kThere);
    EXPECT_EQ(left.looks[0].entry.file, mRoot + "/saves/save.pkt");
  }
  fs::remove(left);
  EXPECT_TRUE(LookAtLeftTemporaries(std::chrono::seconds(60)).looks.empty());
  EXPECT_FALSE(fs::exists(record)) << "the record goes with its last entry";
  EXPECT_TRUE(ReadLeftTemporaries().empty());
}

// A record that names the setting of the test: the record in prefs/, the temporary files
// elsewhere. The record's path goes back when the scope ends.
struct StRecordAt {
  explicit StRecordAt(const std::string& inPath) { SetLeftTemporaryRecordPath(inPath); }
  ~StRecordAt() { SetLeftTemporaryRecordPath(std::string()); }
};

// A save into one folder never waits on the disk of a temporary file recorded in another:
// the stray cleanup knows the recorded files by their names in the record alone.
TEST_F(UFileUtilsTest, TheStrayCleanupNeverAsksTheDiskOfAnotherRecordedFile) {
  for (const std::string folder : {"prefs", "saves", "far"}) fs::create_directory(mRoot + "/" + folder);
  StRecordAt record(mRoot + "/prefs/left");
  const std::string far = mRoot + "/far/.~2147483646-0.tmp";
  const std::string keptHere = mRoot + "/saves/.~2147483646-1.tmp";
  const std::string stray = mRoot + "/saves/.~2147483645-3.tmp";
  for (const std::string& path : {far, keptHere, stray}) Touch(path, "new packets");
  ASSERT_EQ(RecordLeftTemporaries({{far, mRoot + "/far/a.pkt"}, {keptHere, mRoot + "/saves/b.pkt"}}), noErr);
  hungpaths::StHang hang(mRoot + "/far");
  const auto start = std::chrono::steady_clock::now();
  const std::string bytes = "saved";
  const FSSpec other = Spec(mRoot + "/saves/other.pkt");
  EXPECT_EQ(FSpSaveFileSafely(&other, 'zkSV', 'TEXT', bytes.data(), long(bytes.size())), noErr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the save did not wait";
  EXPECT_EQ(hungpaths::gAsked.load(), 0) << "the far disk was never asked";
  hang.Release();
  EXPECT_TRUE(fs::exists(keptHere)) << "a recorded temporary file stays";
  EXPECT_FALSE(fs::exists(stray)) << "an unrecorded one goes";
  EXPECT_TRUE(fs::exists(far));
  EXPECT_TRUE(hungpaths::WaitUntilNoneWaits());
}

// The start's look at the recorded temporary files: an entry is dropped only when its
// folder is there, is the one it was left in, and the file is not; a folder that is away
// or empty (where a disk that is away would be mounted) keeps it and says why.
TEST_F(UFileUtilsTest, TheLookAtLeftTemporaryFilesDropsOnlyThoseKnownGone) {
  fs::create_directory(mRoot + "/prefs");
  StRecordAt record(mRoot + "/prefs/left");
  using EState = SLeftTemporaryLook::EState;
  struct SCase {
    const char* what;
    std::vector<std::string> folderHolds;  // no folder when empty and not made
    bool made;
    bool temporaryThere;
    bool kept;
    EState state;
    const char* reason;
  } const cases[] = {
      {"there", {"cap.pkt"}, true, true, true, EState::kThere, ""},
      {"the folder is not there (its disk unmounted)",
       {},
       false,
       false,
       true,
       EState::kAway,
       "its folder is not there: disk not mounted?"},
      {"an empty folder (a mount point)",
       {},
       true,
       false,
       true,
       EState::kAway,
       "its folder is empty: its disk may not be mounted"},
      {"gone beside the file", {"cap.pkt"}, true, false, false, EState::kThere, ""},
      {"gone from a folder that holds other files", {"notes.txt"}, true, false, false, EState::kThere, ""},
  };
  int n = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = mRoot + "/disk" + std::to_string(++n);
    if (c.made) fs::create_directory(folder);
    for (const std::string& name : c.folderHolds) Touch(folder + "/" + name, "x");
    const std::string temporary = folder + "/.~2147483646-0.tmp";
    if (c.temporaryThere) Touch(temporary, "new packets");
    ASSERT_EQ(RecordLeftTemporaries({{temporary, folder + "/cap.pkt"}}), noErr);
    const SLeftTemporaryLooks left = LookAtLeftTemporaries(std::chrono::seconds(60));
    EXPECT_TRUE(left.recordProblem.empty()) << left.recordProblem;
    EXPECT_EQ(ReadLeftTemporaries().size(), c.kept ? 1u : 0u);
    if (c.kept) {
      ASSERT_EQ(left.looks.size(), 1u);
      EXPECT_EQ(left.looks[0].entry.temporary, temporary);
      EXPECT_EQ(left.looks[0].state, c.state);
      EXPECT_EQ(left.looks[0].reason, c.reason);
    } else {
      EXPECT_TRUE(left.looks.empty());
    }
    fs::remove(mRoot + "/prefs/left");
  }
}

// A disk that does not answer holds the look up for its bound only: the entry is answered
// as not answered and kept; once the disk answers, its answer comes once.
TEST_F(UFileUtilsTest, TheLookAtLeftTemporaryFilesEndsWithinItsBound) {
  for (const std::string folder : {"prefs", "near", "far"}) fs::create_directory(mRoot + "/" + folder);
  StRecordAt record(mRoot + "/prefs/left");
  const std::string far = mRoot + "/far/.~2147483646-0.tmp";
  const std::string near = mRoot + "/near/.~2147483646-1.tmp";
  Touch(far, "new packets");
  Touch(near, "new packets");
  ASSERT_EQ(RecordLeftTemporaries({{far, mRoot + "/far/a.pkt"}, {near, mRoot + "/near/b.pkt"}}), noErr);
  hungpaths::StHang hang(mRoot + "/far");
  const auto start = std::chrono::steady_clock::now();
  const SLeftTemporaryLooks left = LookAtLeftTemporaries(std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ASSERT_EQ(left.looks.size(), 2u);
  EXPECT_EQ(left.looks[0].entry.temporary, far) << "in the order recorded";
  EXPECT_EQ(left.looks[0].state, SLeftTemporaryLook::EState::kUnanswered);
  EXPECT_EQ(left.looks[1].state, SLeftTemporaryLook::EState::kThere) << "the other disk answered";
  EXPECT_TRUE(TakeLateLeftTemporaryLooks().empty()) << "no answer yet";
  hang.Release();
  std::vector<SLeftTemporaryLook> late;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (late.empty() && std::chrono::steady_clock::now() < until) {
    late = TakeLateLeftTemporaryLooks();
    if (late.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].entry.temporary, far);
  EXPECT_EQ(late[0].state, SLeftTemporaryLook::EState::kThere);
  EXPECT_TRUE(TakeLateLeftTemporaryLooks().empty()) << "once";
  EXPECT_EQ(ReadLeftTemporaries().size(), 2u);
  EXPECT_TRUE(hungpaths::WaitUntilNoneWaits());
}

// A record that another user could have written is not used: its entries are neither
// told nor trusted to name the files a save keeps, so every stray file stays; the next
// record written is this user's own.
TEST_F(UFileUtilsTest, ARecordOthersMayWriteOrOwnIsRefused) {
  for (const std::string folder : {"prefs", "saves"}) fs::create_directory(mRoot + "/" + folder);
  const std::string recordPath = mRoot + "/prefs/left";
  StRecordAt record(recordPath);
  const std::string left = mRoot + "/saves/.~2147483646-0.tmp";
  const std::string stray = mRoot + "/saves/.~2147483645-3.tmp";
  struct SCase {
    const char* what;
    mode_t mode;
    uid_t owner;
    const char* problem;
  };
  std::vector<SCase> cases = {{"others may write it", 0666, ::geteuid(), "other users may write it"},
                              {"its group may write it", 0620, ::geteuid(), "other users may write it"}};
  if (::geteuid() == 0) cases.push_back({"another user's", 0600, 65534, "it belongs to another user"});
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    Touch(left, "new packets");
    Touch(stray, "x");
    fs::remove(recordPath);
    ASSERT_EQ(RecordLeftTemporaries({{left, mRoot + "/saves/save.pkt"}}), noErr);
    ASSERT_EQ(::chmod(recordPath.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(recordPath.c_str(), c.owner, gid_t(-1)), 0);
    EXPECT_TRUE(ReadLeftTemporaries().empty());
    EXPECT_FALSE(LeftTemporaryNames().has_value());
    // An exit never replaces it: what it leaves is kept beside it.
    const std::string second = mRoot + "/saves/.~2147483646-1.tmp";
    Touch(second, "new packets");
    std::string keptBeside;
    EXPECT_EQ(RecordLeftTemporaries({{second, mRoot + "/saves/cap.pkt"}}, &keptBeside),
              kLeftTemporaryRecordRefusedErr);
    EXPECT_FALSE(keptBeside.empty());
    const std::string bytes = "saved";
    const FSSpec other = Spec(mRoot + "/saves/other.pkt");
    ASSERT_EQ(FSpSaveFileSafely(&other, 'zkSV', 'TEXT', bytes.data(), long(bytes.size())), noErr);
    EXPECT_TRUE(fs::exists(left));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_TRUE(fs::exists(stray)) << "no file can be known not to be recorded";
    // The start puts it aside and tells what it names; what the exit kept is the record now,
    // this user's alone.
    const SLeftTemporaryLooks looks = LookAtLeftTemporaries(std::chrono::seconds(60));
    EXPECT_EQ(looks.recordProblem, c.problem);
    EXPECT_EQ(looks.keptAside, recordPath + kLeftTemporaryDamagedSuffix);
    EXPECT_EQ(looks.recordedFromExits, 1u);
    ASSERT_EQ(looks.looks.size(), 2u);
    EXPECT_EQ(looks.looks[0].entry.temporary, second);
    EXPECT_EQ(looks.looks[0].state, SLeftTemporaryLook::EState::kThere);
    EXPECT_EQ(looks.looks[1].entry.temporary, left);
    EXPECT_EQ(looks.looks[1].state, SLeftTemporaryLook::EState::kNamedAside);
    struct stat info {};
    ASSERT_EQ(::lstat(recordPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u);
    ASSERT_EQ(ReadLeftTemporaries().size(), 1u);
    ASSERT_EQ(FSpSaveFileSafely(&other, 'zkSV', 'TEXT', bytes.data(), long(bytes.size())), noErr);
    EXPECT_TRUE(fs::exists(left)) << "kept while the record put aside names it";
    EXPECT_TRUE(fs::exists(second));
    EXPECT_FALSE(fs::exists(stray));
    fs::remove(recordPath + kLeftTemporaryDamagedSuffix);
    fs::remove(recordPath);
  }
}

// The record is read at every start: something other than a plain file at its name holds
// nothing up, and a record grown past any use is read only to its bound.
TEST_F(UFileUtilsTest, TheLeftTemporaryRecordIsReadWithoutWaitingAndWithinABound) {
  const std::string record = mRoot + "/left";
  SetLeftTemporaryRecordPath(record);
  struct StUnset {
    ~StUnset() { SetLeftTemporaryRecordPath(std::string()); }
  } unset;
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  EXPECT_TRUE(LookAtLeftTemporaries(std::chrono::seconds(60)).looks.empty()) << "a FIFO at the name";
  fs::remove(record);
  const std::string left = mRoot + "/.~2147483646-0.tmp";
  Touch(left, "new packets");
  std::string bytes = left + '\0' + mRoot + "/save.pkt" + '\0';
  const std::string filler = std::string(1000, 'x') + '\0';
  while (bytes.size() < (3u << 20)) bytes += filler;
  Touch(record, bytes);
  EXPECT_TRUE(ReadLeftTemporaries().empty()) << "no record holds that much: read to its bound only, and refused";
  EXPECT_NE(LookAtLeftTemporaries(std::chrono::seconds(60)).recordProblem.find("larger than a record can be"),
            std::string::npos);
}

TEST_F(UFileUtilsTest, SafeSaveThatCannotFinishLeavesTheOldFileAndNoTemporary) {
  FSSpec spec = Spec(mRoot + "/x.flt");
  fs::create_directory(mRoot + "/gone");
  spec = Spec(mRoot + "/gone/x.flt");
  fs::remove(mRoot + "/gone");  // its folder is gone by the time of the save
  EXPECT_NE(FSpSaveFileSafely(&spec, 'zkSV', 'TEXT', "abc", 3), noErr);
  const std::string kept = mRoot + "/kept.flt";
  Touch(kept, "old");
  {
    StSafeSave save(Spec(kept), 'zkSV', 'TEXT');
    ASSERT_EQ(save.Write("new contents", 12), noErr);
    // Never committed: dropped.
  }
  EXPECT_EQ(Contents(kept), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(mRoot), {}), 1);
}

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

// Sets the process's file mode mask for a scope.
class StUmask {
 public:
  explicit StUmask(mode_t mask) : mOld(::umask(mask)) {}
  ~StUmask() { ::umask(mOld); }

 private:
  mode_t mOld;
};

}  // namespace

// A replaced file keeps its permissions whatever the mask; a new file gets the mask's.
TEST_F(UFileUtilsTest, SafeSaveKeepsTheReplacedFilesModeAndANewFileGetsTheDefault) {
  const StUmask mask(022);
  const mode_t modes[] = {0600, 0400, 0640, 0660, 0644, 0664, 0666, 0700, 0751};
  for (const mode_t mode : modes) {
    const std::string path = mRoot + "/kept-" + std::to_string(mode) + ".flt";
    Touch(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const FSSpec spec = Spec(path);
    ASSERT_EQ(FSpSaveFileSafely(&spec, 'zkSV', 'TEXT', "new", 3), noErr) << std::oct << mode;
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
  }
  // The owner where the process may give files away, else a group of its own.
  gid_t groups[64];
  const int groupCount = ::getgroups(64, groups);
  const bool privileged = ::geteuid() == 0;
  const gid_t otherGroup = privileged ? gid_t(65534) : groupCount > 0 ? groups[groupCount - 1] : ::getegid();
  const uid_t otherOwner = privileged ? uid_t(65534) : ::geteuid();
  const std::string owned = mRoot + "/owned.nam";
  Touch(owned, "old");
  ASSERT_EQ(::chown(owned.c_str(), otherOwner, otherGroup), 0);
  ASSERT_EQ(::chmod(owned.c_str(), 0640), 0);
  const FSSpec ownedSpec = Spec(owned);
  ASSERT_EQ(FSpSaveFileSafely(&ownedSpec, 'zkSV', 'TEXT', "new", 3), noErr);
  struct stat info{};
  ASSERT_EQ(::stat(owned.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, otherOwner);
  EXPECT_EQ(info.st_gid, otherGroup);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  for (const mode_t newMask : {mode_t(022), mode_t(077), mode_t(002)}) {
    const StUmask inner(newMask);
    const std::string path = mRoot + "/new-" + std::to_string(newMask) + ".flt";
    const FSSpec spec = Spec(path);
    ASSERT_EQ(FSpSaveFileSafely(&spec, 'zkSV', 'TEXT', "new", 3), noErr);
    EXPECT_EQ(ModeOf(path), 0666 & ~newMask) << std::oct << newMask;
  }
}

namespace {

// What the stage hook saw of a save's temporary file, and what it does to it.
struct StageLog {
  std::vector<StSafeSave::Stage> stages;
  std::vector<struct stat> seen;  // the temporary file at each stage, not through links
  StSafeSave::Stage swapAt = StSafeSave::Stage::Created;
  bool swap = false;
  std::string victim;  // where the planted link leads
};
StageLog gStages;

void LogStage(StSafeSave::Stage stage, const std::string& tempPath) {
  struct stat info{};
  EXPECT_EQ(::lstat(tempPath.c_str(), &info), 0) << tempPath;
  gStages.stages.push_back(stage);
  gStages.seen.push_back(info);
  if (gStages.swap && stage == gStages.swapAt) {
    // Another user who may write the folder puts a link in the temporary file's place.
    ASSERT_EQ(::unlink(tempPath.c_str()), 0);
    ASSERT_EQ(::symlink(gStages.victim.c_str(), tempPath.c_str()), 0);
  }
}

class StStageHook {
 public:
  StStageHook() {
    gStages = StageLog{};
    StSafeSave::SetStageHookForTesting(&LogStage);
  }
  ~StStageHook() { StSafeSave::SetStageHookForTesting(nullptr); }
};

}  // namespace

// At every moment of a save its temporary file is readable by no one but the file's
// owner, and it has the replaced file's owner from the start (given away where the
// process may: a private file of another user stays that user's); the permissions are
// the replaced file's once the contents are complete.
TEST_F(UFileUtilsTest, SafeSaveTemporaryIsPrivateAtEveryStageAndKeepsTheOwner) {
  const StUmask mask(022);
  const bool privileged = ::geteuid() == 0;
  const uid_t owner = privileged ? uid_t(65534) : ::geteuid();
  const gid_t group = privileged ? gid_t(65534) : ::getegid();
  struct Case {
    mode_t mode;
    bool existing;
  };
  for (const Case c : {Case{0600, true}, Case{0640, true}, Case{0644, true}, Case{0, false}}) {
    const std::string path = mRoot + "/private-" + std::to_string(c.mode) + ".flt";
    if (c.existing) {
      Touch(path, "old secret");
      ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
    const StStageHook hook;
    const std::string secret = Pages('s', 50);
    const FSSpec spec = Spec(path);
    ASSERT_EQ(FSpSaveFileSafely(&spec, 'zkSV', 'TEXT', secret.data(), long(secret.size())), noErr);
    ASSERT_EQ(gStages.stages, (std::vector<StSafeSave::Stage>{StSafeSave::Stage::Created, StSafeSave::Stage::Written,
                                                            StSafeSave::Stage::BeforeRename}));
    const mode_t finalMode = c.existing ? c.mode : 0644;
    for (std::size_t i = 0; i < gStages.seen.size(); ++i) {
      const struct stat& info = gStages.seen[i];
      SCOPED_TRACE(testing::Message() << std::oct << c.mode << " stage " << i);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_nlink, 1u);
      // Private until the contents are complete, then the replaced file's permissions.
      EXPECT_EQ(info.st_mode & 07777, i + 1 < gStages.seen.size() ? 0600u : finalMode);
      if (c.existing) {
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
      }
    }
    EXPECT_EQ(Contents(path), secret);
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, finalMode);
    EXPECT_EQ(info.st_uid, c.existing ? owner : ::geteuid());
    FInfo finder{};
    ASSERT_EQ(FSpGetFInfo(&spec, &finder), noErr);
    EXPECT_EQ(finder.fdType, OSType('TEXT'));
  }
}

// A link put in the temporary file's place at any stage of a save never leads the save
// into the link's target: the save goes on through the file it made, and when that file
// no longer has the name at the end, the save fails and the target keeps its contents.
// A link put in the target's place is replaced, not followed.
TEST_F(UFileUtilsTest, ALinkSwappedForTheTemporaryFileNeverRedirectsTheSave) {
  fs::create_directory(mRoot + "/elsewhere");
  const std::string victim = mRoot + "/elsewhere/victim";
  const std::string target = mRoot + "/names.nam";
  for (const StSafeSave::Stage stage :
       {StSafeSave::Stage::Created, StSafeSave::Stage::Written, StSafeSave::Stage::BeforeRename}) {
    SCOPED_TRACE(int(stage));
    Touch(victim, "root only");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    Touch(target, "old names");
    const StStageHook hook;
    gStages.swap = true;
    gStages.swapAt = stage;
    gStages.victim = victim;
    {
      StSafeSave save(Spec(target), 'zkSV', 'TEXT');
      EXPECT_EQ(save.Write("new names", 9), noErr);
      EXPECT_NE(save.Commit(), noErr);
    }
    EXPECT_EQ(Contents(victim), "root only");
    EXPECT_EQ(Contents(target), "old names");
    struct stat info{};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Only the planted link is left beside the target; the save's own file is gone.
    for (const auto& entry : fs::directory_iterator(mRoot)) {
      const std::string name = entry.path().filename();
      if (name != "names.nam" && name != "elsewhere") {
        EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << name;
        fs::remove(entry.path());
      }
    }
  }
  fs::remove(target);
  ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
  const FSSpec spec = Spec(target);
  ASSERT_EQ(FSpSaveFileSafely(&spec, 'zkSV', 'TEXT', "new names", 9), noErr);
  EXPECT_EQ(Contents(victim), "root only");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(Contents(target), "new names");
}

// Another user who may write the folder (no sticky bit) races a run of saves, as filter,
// name and packet files are saved: reading every temporary file it sees and swapping each
// for a link to a private file of the saver's. It reads nothing, the private file keeps
// its contents, and each save either completes or leaves the file as it was.
TEST_F(UFileUtilsTest, AnotherUserRacingSavesNeitherReadsNorRedirectsThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(testsupport::AnotherUserReaches({mRoot}));
  ASSERT_EQ(::chmod(mRoot.c_str(), 0777), 0);
  const std::string privateFolder = mRoot + "-private";
  fs::create_directory(privateFolder);
  ASSERT_EQ(::chmod(privateFolder.c_str(), 0755), 0);
  const std::string victim = privateFolder + "/victim";
  Touch(victim, "root only");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  const std::string target = mRoot + "/filters.flt";
  Touch(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t other = forked::Fork([&]() -> int {
    ::close(pipeFds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    long reads = 0, swaps = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until && ::getppid() != 1) {
      DIR* folder = ::opendir(mRoot.c_str());
      if (folder == nullptr) return 3;
      while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind(".~", 0) != 0) continue;
        const std::string path = mRoot + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
        if (fd >= 0) {
          char byte;
          if (::read(fd, &byte, 1) == 1) ++reads;
          ::close(fd);
        }
        if (::unlink(path.c_str()) == 0 && ::symlink(victim.c_str(), path.c_str()) == 0) ++swaps;
      }
      ::closedir(folder);
      const long counts[2] = {reads, swaps};
      if (::write(pipeFds[1], counts, sizeof counts) != sizeof counts) return 4;
    }
    return 0;
  });
  ASSERT_GE(other, 0);
  ::close(pipeFds[1]);
  struct StEnd {
    pid_t child;
    ~StEnd() {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  } end{other};
  int done = 0;
  int linked = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string contents = "filters " + std::to_string(i) + " " + std::string(20000, 'f');
    const FSSpec spec = Spec(target);
    const bool saved = FSpSaveFileSafely(&spec, 'zkSV', 'TEXT', contents.data(), long(contents.size())) == noErr;
    struct stat info{};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    if (saved) {
      ++done;
      ASSERT_TRUE(S_ISREG(info.st_mode));
      ASSERT_EQ(info.st_mode & 07777, 0600u);
      ASSERT_EQ(Contents(target), contents);
    } else if (!S_ISREG(info.st_mode)) {
      // The other user's link took the target's name in the last instant of a save,
      // which then failed (as the user might have removed the file); put it back.
      ++linked;
      fs::remove(target);
      Touch(target, "old");
      ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
  }
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  long counts[2] = {0, 0}, last[2] = {0, 0};
  while (::read(pipeFds[0], counts, sizeof counts) == sizeof counts) std::memcpy(last, counts, sizeof last);
  ::close(pipeFds[0]);
  EXPECT_EQ(Contents(victim), "root only");
  EXPECT_EQ(last[0], 0) << "temporary files read by another user";
  EXPECT_GT(done, 0);
  std::printf("saves completed: %d of 400; temporary files swapped for links: %ld; failed saves whose "
              "target the link took: %d\n", done, last[1], linked);
  fs::remove_all(privateFolder);
}

// Folders whose disk does not answer, more than the threads at work at once, hold up none
// of the looks at two others: threads held by a disk are not counted, and the sound
// folders are answered by their own answer.
TEST_F(UFileUtilsTest, AFolderThatDoesNotAnswerNeverHoldsTheLookAtAnother) {
  for (const std::string folder : {"prefs", "far", "near", "near/a", "near/b"}) {
    fs::create_directory(mRoot + "/" + folder);
  }
  StRecordAt record(mRoot + "/prefs/left");
  for (const int hung : {10, int(kMostLeftTemporaryLookers), 40}) {
    SCOPED_TRACE(hung);
    std::vector<SLeftTemporary> entries;
    for (int i = 0; i < hung; ++i) {
      const std::string folder = mRoot + "/far/d" + std::to_string(i);
      fs::create_directories(folder);
      for (int j = 0; j < 3; ++j) {
        entries.push_back({folder + "/.~2147483646-" + std::to_string(j) + ".tmp", folder + "/cap.pkt"});
        Touch(entries.back().temporary, "new packets");
      }
    }
    for (const std::string near : {"a", "b"}) {
      entries.push_back({mRoot + "/near/" + near + "/.~2147483646-0.tmp", mRoot + "/near/" + near + "/c.pkt"});
      Touch(entries.back().temporary, "new packets");
    }
    fs::remove(mRoot + "/prefs/left");
    ASSERT_EQ(RecordLeftTemporaries(entries), noErr);
    hungpaths::StHang hang(mRoot + "/far");
    const SLeftTemporaryLooks left = LookAtLeftTemporaries(std::chrono::seconds(3));
    ASSERT_EQ(left.looks.size(), entries.size());
    for (const SLeftTemporaryLook& look : left.looks) {
      const bool far = look.entry.temporary.starts_with(mRoot + "/far/");
      EXPECT_EQ(look.state, far ? SLeftTemporaryLook::EState::kUnanswered : SLeftTemporaryLook::EState::kThere)
          << look.entry.temporary;
      EXPECT_EQ(look.reason, "") << look.entry.temporary;
    }
    hang.Release();
    EXPECT_TRUE(hungpaths::WaitUntilNoneWaits());
    EndLeftTemporaryLooks();
  }
}

// Every call the look makes at a folder waits while that folder's disk does not answer.
TEST_F(UFileUtilsTest, TheHungDiskHoldsEveryCallThatReachesIt) {
  const std::string far = mRoot + "/far";
  fs::create_directory(far);
  Touch(far + "/file", "x");
  const int rootFd = ::open(mRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int farFd = ::open(far.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(rootFd, 0);
  ASSERT_GE(farFd, 0);
  DIR* opened = ::opendir(far.c_str());
  ASSERT_NE(opened, nullptr);
  const std::string file = far + "/file";
  struct SCase {
    const char* call;
    std::function<void()> make;
  };
  const SCase cases[] = {
      {"open", [&] { ::close(::open(file.c_str(), O_RDONLY | O_CLOEXEC)); }},
      {"openat", [&] { ::close(::openat(rootFd, "far/file", O_RDONLY | O_CLOEXEC)); }},
      {"stat", [&] { struct stat s{}; ::stat(file.c_str(), &s); }},
      {"lstat", [&] { struct stat s{}; ::lstat(file.c_str(), &s); }},
      {"fstatat", [&] { struct stat s{}; ::fstatat(rootFd, "far/file", &s, AT_SYMLINK_NOFOLLOW); }},
      {"opendir", [&] { if (DIR* d = ::opendir(far.c_str())) ::closedir(d); }},
      {"fdopendir", [&] {
         if (DIR* d = ::fdopendir(::dup(farFd))) ::closedir(d);
       }},
      {"readdir", [&] { ::readdir(opened); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.call);
    hungpaths::StHang hang(far);
    std::thread caller(c.make);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hungpaths::gWaiting.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(hungpaths::gWaiting.load(), 1) << "the call waits on the hung disk";
    hang.Release();
    caller.join();
  }
  ::closedir(opened);
  ::close(farFd);
  ::close(rootFd);
}

namespace {

// The child that records an entry as another copy of the program would, and the moment it
// is let go: while this process's own change of the record is about to put its new record
// in place.
pid_t gOtherCopy = -1;
int gOtherCopyGo = -1;
std::string gLockPath;

// Whether the process has the file open.
bool HasOpen(pid_t inProcess, const std::string& inPath) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(inProcess) + "/fd", error)) {
    std::error_code linkError;
    if (fs::read_symlink(fd.path(), linkError) == inPath) return true;
  }
  return false;
}

void LetTheOtherCopyRecordNow(StSafeSave::Stage inStage, const std::string&) {
  if (inStage != StSafeSave::Stage::BeforeRename || gOtherCopy < 0) return;
  const pid_t other = std::exchange(gOtherCopy, -1);
  const char go = 'g';
  ASSERT_EQ(::write(gOtherCopyGo, &go, 1), 1);
  // Until the other copy has ended (its change made first: the old fault) or waits on the
  // record's lock.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until && !HasOpen(other, gLockPath)) {
    siginfo_t info{};
    if (::waitid(P_PID, id_t(other), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == other) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

// Two copies of the program change the record at once: this one's start drops an entry
// whose file is gone while another records a new one. Each reads the record again under the lock that
// both take: no entry is lost.
TEST_F(UFileUtilsTest, TwoCopiesChangingTheRecordAtOnceLoseNoEntry) {
  fs::create_directory(mRoot + "/prefs");
  fs::create_directory(mRoot + "/saves");
  const std::string recordPath = mRoot + "/prefs/left";
  StRecordAt record(recordPath);
  const SLeftTemporary gone{mRoot + "/saves/.~2147483646-0.tmp", mRoot + "/saves/a.pkt"};
  const SLeftTemporary kept{mRoot + "/saves/.~2147483646-1.tmp", mRoot + "/saves/b.pkt"};
  const SLeftTemporary theOthers{mRoot + "/saves/.~2147483640-0.tmp", mRoot + "/saves/c.pkt"};
  // This copy's start finds the first gone (the file it was meant for is there, and it is
  // not), the second there.
  Touch(gone.file, "old");
  Touch(kept.temporary, "new packets");
  ASSERT_EQ(RecordLeftTemporaries({gone, kept}), noErr);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t other = forked::Fork([&] {
    char byte = 0;
    if (!forked::ReadWithin(go[0], &byte, 1, std::chrono::seconds(60))) return 2;
    return RecordLeftTemporaries({theOthers}) == noErr ? 0 : 1;
  });
  ASSERT_GT(other, 0);
  gOtherCopy = other;
  gOtherCopyGo = go[1];
  gLockPath = recordPath + kLeftTemporaryLockSuffix;
  StSafeSave::SetStageHookForTesting(LetTheOtherCopyRecordNow);
  const SLeftTemporaryLooks left = LookAtLeftTemporaries(std::chrono::seconds(60));
  StSafeSave::SetStageHookForTesting(nullptr);
  ASSERT_EQ(left.looks.size(), 1u);
  EXPECT_EQ(left.looks[0].entry.temporary, kept.temporary);
  EXPECT_EQ(forked::Wait(other), std::optional<int>(0)) << "the other copy recorded its entry";
  ::close(go[0]);
  ::close(go[1]);
  std::vector<std::string> temporaries;
  for (const SLeftTemporary& entry : ReadLeftTemporaries()) temporaries.push_back(entry.temporary);
  EXPECT_EQ(temporaries, (std::vector<std::string>{kept.temporary, theOthers.temporary}));
}

// Once the exit has begun no look changes the record: an answer that comes after it, even
// one that finds its file gone, leaves the record as it is.
TEST_F(UFileUtilsTest, NoLookChangesTheRecordOnceTheExitHasBegun) {
  for (const std::string folder : {"prefs", "far"}) fs::create_directory(mRoot + "/" + folder);
  StRecordAt record(mRoot + "/prefs/left");
  // Gone: its folder holds the file it was meant for, and not it.
  Touch(mRoot + "/far/cap.pkt", "old");
  ASSERT_EQ(RecordLeftTemporaries({{mRoot + "/far/.~2147483646-0.tmp", mRoot + "/far/cap.pkt"}}), noErr);
  struct stat before{};
  ASSERT_EQ(::stat((mRoot + "/prefs/left").c_str(), &before), 0);
  hungpaths::StHang hang(mRoot + "/far");
  const SLeftTemporaryLooks left = LookAtLeftTemporaries(std::chrono::milliseconds(200));
  ASSERT_EQ(left.looks.size(), 1u);
  EXPECT_EQ(left.looks[0].state, SLeftTemporaryLook::EState::kUnanswered);
  EndLeftTemporaryLooks();
  hang.Release();
  EXPECT_TRUE(hungpaths::WaitUntilNoneWaits());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (LeftTemporaryLookersRunning() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(LeftTemporaryLookersRunning(), 0u) << "the look has ended";
  EXPECT_TRUE(TakeLateLeftTemporaryLooks().empty());
  struct stat after{};
  ASSERT_EQ(::stat((mRoot + "/prefs/left").c_str(), &after), 0) << "the record is there";
  EXPECT_EQ(after.st_ino, before.st_ino) << "and was not written again";
  EXPECT_EQ(ReadLeftTemporaries().size(), 1u);
}

// A looking thread that has ended is joined: at the next late answers taken, or at the exit.
// One still in a call on a disk that does not answer at the exit is let go, to end when the
// call returns or with the process. No thread stays held once its look has ended.
TEST_F(UFileUtilsTest, EveryLookingThreadIsJoinedOrLetGo) {
  for (const std::string folder : {"prefs", "far"}) fs::create_directory(mRoot + "/" + folder);
  StRecordAt record(mRoot + "/prefs/left");
  Touch(mRoot + "/far/.~2147483646-0.tmp", "new packets");
  ASSERT_EQ(RecordLeftTemporaries({{mRoot + "/far/.~2147483646-0.tmp", mRoot + "/far/cap.pkt"}}), noErr);
  for (const bool exitWhileHung : {false, true}) {
    SCOPED_TRACE(exitWhileHung ? "the exit while its disk does not answer" : "its late answer taken");
    hungpaths::StHang hang(mRoot + "/far");
    const SLeftTemporaryLooks left = LookAtLeftTemporaries(std::chrono::milliseconds(200));
    ASSERT_EQ(left.looks.size(), 1u);
    EXPECT_EQ(left.looks[0].state, SLeftTemporaryLook::EState::kUnanswered);
    if (exitWhileHung) {
      EndLeftTemporaryLooks();
      EXPECT_EQ(LeftTemporaryLookersHeld(), 0u) << "let go at the exit";
    }
    hang.Release();
    EXPECT_TRUE(hungpaths::WaitUntilNoneWaits());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((LeftTemporaryLookersRunning() != 0 || LeftTemporaryLookersHeld() != 0) &&
           std::chrono::steady_clock::now() < until) {
      TakeLateLeftTemporaryLooks();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(LeftTemporaryLookersRunning(), 0u);
    EXPECT_EQ(LeftTemporaryLookersHeld(), 0u) << "joined once it has ended";
  }
}

// A record that does not read as pairs of absolute paths of a save's temporary file and the
// file it was meant for is refused whole and put aside as it was; the start tells, once,
// the temporary files it names and where it is, and as long as it is there no save deletes
// them. The record written next is a new one.
TEST_F(UFileUtilsTest, ADamagedRecordIsPutAsideAndStillKeepsTheTemporaryFilesItNames) {
  for (const std::string folder : {"prefs", "saves"}) fs::create_directory(mRoot + "/" + folder);
  const std::string recordPath = mRoot + "/prefs/left";
  const std::string aside = recordPath + kLeftTemporaryDamagedSuffix;
  StRecordAt record(recordPath);
  std::vector<std::string> temporaries;
  std::string good;
  for (int i = 0; i < 3; ++i) {
    temporaries.push_back(mRoot + "/saves/.~2147483646-" + std::to_string(i) + ".tmp");
    good += temporaries.back() + '\0' + mRoot + "/saves/cap" + std::to_string(i) + ".pkt" + '\0';
  }
  const std::string stray = mRoot + "/saves/.~2147483645-3.tmp";
  std::string noise(200 * 1024, '\0');
  std::mt19937 random(7);
  for (char& byte : noise) byte = char(random());
  using namespace std::string_literals;
  const std::string first = good.substr(0, good.find(".tmp") + 5);  // the first temporary's path and its NUL
  const std::string rest = good.substr(first.size());
  struct SCase {
    const char* what;
    std::string bytes;
    size_t named;  // of the three
  } const cases[] = {
      {"names of the system", "/etc/passwd\0/etc/shadow\0"s, 0},
      {"a foreign entry", good + "/etc/passwd\0/etc/x.pkt\0"s, 3},
      {"a relative path", first + "saves/a.pkt\0"s + rest, 3},
      {"the last name cut short", good.substr(0, good.size() - 3), 3},
      {"a CRLF", first + "\r\n"s + rest, 3},
      {"a newline in a temporary's name", temporaries[0] + "\n"s + good.substr(temporaries[0].size()), 3},
      {"an odd count", good + mRoot + "/saves/.~2147483646-7.tmp" + '\0', 3},
      {"an empty pair", good.substr(0, first.size()) + good.substr(first.size(), rest.find('\0') + 1) + "\0\0"s + rest.substr(rest.find('\0') + 1), 3},
      {"random bytes", noise, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(aside);
    for (const std::string& temporary : temporaries) Touch(temporary, std::string(300000, 'p'));
    Touch(stray, "x");
    {
      std::ofstream(recordPath, std::ios::binary) << c.bytes;
    }
    ASSERT_EQ(::chmod(recordPath.c_str(), 0600), 0);
    EXPECT_EQ(LeftTemporaryNames(), std::nullopt) << "no stray file is known not to be recorded";
    const SLeftTemporaryLooks left = LookAtLeftTemporaries(std::chrono::seconds(60));
    EXPECT_NE(left.recordProblem.find("it is damaged"), std::string::npos) << left.recordProblem;
    EXPECT_EQ(left.keptAside, aside);
    EXPECT_FALSE(fs::exists(recordPath));
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes) << "kept as it was";
    std::set<std::string> told;
    for (const SLeftTemporaryLook& look : left.looks) {
      EXPECT_EQ(look.state, SLeftTemporaryLook::EState::kNamedAside);
      EXPECT_EQ(look.reason, aside) << "where it is";
      told.insert(look.entry.temporary);
    }
    EXPECT_EQ(std::count_if(temporaries.begin(), temporaries.end(),
                            [&](const std::string& temporary) {
                              return told.count(temporary) + told.count(fs::path(temporary).filename().string()) > 0;
                            }),
              c.named);
    EXPECT_TRUE(LookAtLeftTemporaries(std::chrono::seconds(60)).looks.empty()) << "told once";
    for (int save = 0; save < 2; ++save) {
      const std::string bytes = "saved";
      const FSSpec other = Spec(mRoot + "/saves/other.pkt");
      ASSERT_EQ(FSpSaveFileSafely(&other, 'zkSV', 'TEXT', bytes.data(), long(bytes.size())), noErr);
    }
    for (size_t i = 0; i < temporaries.size(); ++i) {
      EXPECT_EQ(fs::exists(temporaries[i]), i < c.named) << temporaries[i];
      if (i < c.named && fs::exists(temporaries[i])) {
        EXPECT_EQ(fs::file_size(temporaries[i]), 300000u);
      }
    }
    EXPECT_FALSE(fs::exists(stray)) << "the stray cleanup works again";
  }
  EXPECT_EQ(RecordLeftTemporaries({{"/etc/passwd", "/etc/shadow"}}), paramErr) << "never written either";
  EXPECT_FALSE(fs::exists(recordPath));
  // What an exit kept beside the record, damaged, is put aside the same way, and told once.
  const std::string kept = recordPath + kLeftTemporaryKeptSuffix + "1-0";
  {
    std::ofstream(kept, std::ios::binary) << good.substr(0, good.size() - 3);
  }
  ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
  const SLeftTemporaryLooks left = LookAtLeftTemporaries(std::chrono::seconds(60));
  EXPECT_EQ(left.looks.size(), temporaries.size());
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(LookAtLeftTemporaries(std::chrono::seconds(60)).looks.empty()) << "told once";
}

// The record never grows past what the start reads: entries that would take it there are
// kept beside it, where the stray cleanup still knows them, and the record stays readable.
TEST_F(UFileUtilsTest, TheRecordNeverGrowsPastWhatTheStartReads) {
  fs::create_directory(mRoot + "/prefs");
  const std::string recordPath = mRoot + "/prefs/left";
  StRecordAt record(recordPath);
  std::string folder = mRoot + "/saves";
  for (int level = 0; level < 8; ++level) folder += "/" + std::string(200, char('a' + level));
  std::vector<SLeftTemporary> first, second;
  for (int i = 0; i < 350; ++i) {
    (i < 200 ? first : second)
        .push_back({folder + "/.~2147483646-" + std::to_string(i) + ".tmp", folder + "/cap" + std::to_string(i) + ".pkt"});
  }
  ASSERT_EQ(RecordLeftTemporaries(first), noErr);
  std::string keptBeside;
  EXPECT_EQ(RecordLeftTemporaries(second, &keptBeside), kLeftTemporaryRecordFullErr);
  EXPECT_FALSE(keptBeside.empty());
  EXPECT_LE(fs::file_size(recordPath), 1u << 20);
  EXPECT_EQ(ReadLeftTemporaries().size(), first.size()) << "the record is still read";
  const auto names = LeftTemporaryNames();
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(std::set<std::string>(names->begin(), names->end()).size(), first.size() + second.size());
}
