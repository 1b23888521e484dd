// FindFolder and the XDG base directories.
#include "platform/files/Files.h"

#include "tests/platform/files/FilesTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using namespace files_test;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old, hadOld_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (hadOld_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

class FoldersTest : public ScratchFolder {
 protected:
  std::string Found(OSType type, Boolean create, OSErr* err) {
    FSVolumeRefNum vRefNum = 0;
    SInt32 dirID = 0;
    *err = FindFolder(kUserDomain, type, create, &vRefNum, &dirID);
    if (*err != noErr) return {};
    FSSpec spec;
    EXPECT_EQ(FSMakeFSSpec(vRefNum, dirID, nullptr, &spec), noErr);
    return PathOf(spec);
  }
};

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(FoldersTest, XDGVariablesWhenSetAndCreationWithMode0700) {
  ScopedEnv config("XDG_CONFIG_HOME", Path("config/deep"));
  ScopedEnv state("XDG_STATE_HOME", Path("state"));
  ScopedEnv data("XDG_DATA_HOME", Path("data"));
  struct Case {
    OSType type;
    std::string expected;
  };
  const Case cases[] = {{kPreferencesFolderType, Path("config/deep")},
                        {kLogsFolderType, Path("state")},
                        {kDomainLibraryFolderType, Path("data")}};
  for (const Case& c : cases) {
    OSErr err;
    EXPECT_EQ(Found(c.type, kDontCreateFolder, &err), "");
    EXPECT_EQ(err, fnfErr);
    EXPECT_EQ(Found(c.type, kCreateFolder, &err), c.expected);
    EXPECT_EQ(err, noErr);
    EXPECT_EQ(ModeOf(c.expected), 0700u) << c.expected;
    EXPECT_EQ(Found(c.type, kDontCreateFolder, &err), c.expected);
  }
  EXPECT_EQ(ModeOf(Path("config")), 0700u);  // every level made is private
  OSErr err;
  EXPECT_EQ(Found(kApplicationSupportFolderType, kDontCreateFolder, &err), Path("data"));

  // Another domain answers the same user folder.
  FSVolumeRefNum v;
  SInt32 a = 0, b = 0;
  ASSERT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &v, &a), noErr);
  ASSERT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &v, &b), noErr);
  EXPECT_EQ(a, b);
}

TEST_F(FoldersTest, DefaultsBelowHomeAndBadValues) {
  ScopedEnv home("HOME", root_);
  ScopedEnv config("XDG_CONFIG_HOME", "relative/is/ignored");
  ScopedEnv state("XDG_STATE_HOME", "");
  OSErr err;
  EXPECT_EQ(Found(kPreferencesFolderType, kCreateFolder, &err), Path(".config"));
  EXPECT_EQ(Found(kLogsFolderType, kCreateFolder, &err), Path(".local/state"));
  EXPECT_EQ(Found(kDesktopFolderType, kDontCreateFolder, &err), "");
  EXPECT_EQ(err, fnfErr);

  EXPECT_EQ(Found('zzzz', kCreateFolder, &err), "");
  EXPECT_EQ(err, fnfErr);
  WriteFile(Path("file"), "");
  ScopedEnv data("XDG_DATA_HOME", Path("file"));
  EXPECT_EQ(Found(kDomainLibraryFolderType, kCreateFolder, &err), "");
  EXPECT_NE(err, noErr);
}

// The folder is made once a process, so $TMPDIR is a folder that lasts as long as the
// process: every run of the test in it finds the folder there.
const char* ProcessTemporaryBase() {
  // Without a destructor: the removal at exit reads it.
  static char sBase[] = "/tmp/skelvar-folders.XXXXXX";
  static const bool made = [] {
    if (mkdtemp(sBase) == nullptr) return false;
    // Registered before the folder's own removal, so it runs after it.
    std::atexit([] { rmdir(sBase); });
    return true;
  }();
  return made ? sBase : nullptr;
}

TEST_F(FoldersTest, TemporaryItemsFolderIsPrivateAndMadeOnce) {
  ASSERT_NE(ProcessTemporaryBase(), nullptr);
  const std::string base = ProcessTemporaryBase();
  ScopedEnv tmp("TMPDIR", base);
  OSErr err;
  std::string first = Found(kTemporaryFolderType, kDontCreateFolder, &err);
  ASSERT_EQ(err, noErr);
  std::string second = Found(kTemporaryFolderType, kCreateFolder, &err);
  EXPECT_EQ(first, second);
  EXPECT_EQ(ModeOf(first), 0700u);
  // Made under $TMPDIR unless another test of this process asked first.
  if (first.rfind(base, 0) != 0) GTEST_SKIP() << "temporary folder made earlier: " << first;
  EXPECT_EQ(first.substr(0, base.size() + 9), base + "/skelvar-");
}

}  // namespace
