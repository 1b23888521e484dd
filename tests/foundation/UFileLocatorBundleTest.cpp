/*
 * Checks how UFileLocator, UAppUtils and UProcessUtils find files and processes. BundleTree builds
 * a bundle under /tmp and makes it the main bundle, so lookups for the tool, decoders and plugins
 * resolve inside its Contents folder. The other tests use the real executable and process. The
 * log-folder test runs in a child process because the folder it finds is kept for the life of the
 * process.
 */
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/StCFObject.h"
#include "foundation/UAppUtils.h"
#include "foundation/UFileLocator.h"
#include "foundation/UProcessUtils.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/powerplant/LException.h"
#include "platform/toolbox/Processes.h"

namespace {

namespace fs = std::filesystem;

// A bundle tree X.app/Contents with a decoders folder and the capture tool, made the
// main bundle for the life of the fixture.
class BundleTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bundle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
    mContents = mRoot + "/X.app/Contents";
    fs::create_directories(mContents + "/MacOS");
    fs::create_directories(mContents + "/decoders");
    // The tool is placed as a nested bundle whose executable has the tool's name, which is the
    // place Tool's lookup reaches below.
    fs::create_directories(mContents + "/SkelvarCaptureTool.app/Contents/MacOS");
    std::ofstream(mContents + "/SkelvarCaptureTool.app/Contents/MacOS/SkelvarCaptureTool") << "";
    std::ofstream(mContents + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>X</string></dict></plist>\n";
    // This is set only after the tree exists, so that lookups through the main bundle find the
    // files just made.
    SkelvarSetMainBundlePath((mRoot + "/X.app").c_str());
  }
  void TearDown() override {
    // Clearing the path means later tests in the process see the real main bundle again.
    SkelvarSetMainBundlePath(nullptr);
    fs::remove_all(mRoot);
  }

  std::string mRoot;
  std::string mContents;
};

std::string URLPath(CFURLRef url) {
  UInt8 buffer[4096];
  EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer));
  return reinterpret_cast<const char*>(buffer);
}

long AssertCode(const LException& e) { return e.GetErrorCode(); }

}  // namespace

TEST_F(BundleTree, FindsTheToolAndTheFoldersInsideContents) {
  EXPECT_EQ(UFileLocator::PacketCaptureToolName(), "SkelvarCaptureTool");
  FSRef tool = UFileLocator::Tool(UFileLocator::PacketCaptureToolName());
  // FullPath returns the resolved path, so the expected path is made canonical in case /tmp is
  // reached through a link.
  EXPECT_EQ(UFileLocator::FullPath(tool),
            fs::canonical(mContents).string() + "/SkelvarCaptureTool.app/Contents/MacOS/SkelvarCaptureTool");
  FSSpec spec{};
  UFileLocator::FSRefToFSSpec(tool, spec);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), "SkelvarCaptureTool");

  FSRef decoders = UFileLocator::DecoderDirectory();
  EXPECT_EQ(UFileLocator::FullPath(decoders), fs::canonical(mContents).string() + "/decoders");

  StCFObject plugins(UFileLocator::PluginDirectory());
  ASSERT_NE(plugins.get(), nullptr);
  EXPECT_TRUE(CFURLHasDirectoryPath(static_cast<CFURLRef>(plugins.get())));
  // The Plugins folder is never created, yet a directory URL is still returned. It is built from
  // the bundle path as given, unresolved.
  EXPECT_EQ(URLPath(static_cast<CFURLRef>(plugins.get())), mContents + "/Plugins");

  StCFObject url(UFileLocator::ToURL(decoders));
  // Converting to a URL and back to an FSRef must lead to the same folder.
  EXPECT_EQ(UFileLocator::FullPath(UFileLocator::ToFSRef(static_cast<CFURLRef>(url.get()))),
            UFileLocator::FullPath(decoders));
}

TEST_F(BundleTree, MissingItemsThrowTheFailedCheckCode) {
  try {
    UFileLocator::Tool("Toolmimic");
    FAIL() << "no exception";
  } catch (const LException& e) {
    // A missing tool throws an LException whose code is 'asrt'.
    EXPECT_EQ(AssertCode(e), long('asrt'));
  }
  // Once the decoders folder is gone, DecoderDirectory throws instead of returning a ref.
  fs::remove(mContents + "/decoders");
  EXPECT_THROW(UFileLocator::DecoderDirectory(), LException);
}

TEST(UFileLocator, ChildSpecCutsLongNamesAndNeedsAnExistingParent) {
  char pattern[] = "/tmp/childspec-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  FSSpec parent{};
  ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(root.c_str()), &parent, nullptr), noErr);
  // A 70-character name is cut to its first 63 characters. The child does not have to exist for
  // FSpMakePath to build its path.
  FSSpec child = UFileLocator::ChildSpec(parent, std::string(70, 'n'));
  EXPECT_EQ(child.name[0], 63);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(child.name + 1), 63), std::string(63, 'n'));
  UInt8 path[4096];
  ASSERT_EQ(FSpMakePath(&child, path, sizeof path), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(path)), root + "/" + std::string(63, 'n'));

  FSSpec missing = UFileLocator::ChildSpec(parent, "missing");
  // A parent that does not exist makes ChildSpec throw.
  EXPECT_THROW(UFileLocator::ChildSpec(missing, "child"), LException);
  fs::remove_all(root);
}

TEST(UFileLocator, ApplicationAndPackageRootFollowTheExecutable) {
  fs::path executable = GetApplicationPath();
  FSSpec application = UFileLocator::Application();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(application.name + 1), application.name[0]),
            executable.filename().string());
  FSSpec located{};
  EXPECT_EQ(UAppUtils::GetAppLocation(located), noErr);
  // GetAppLocation must return the same spec as Application, and GetApplFileSpec must name the
  // same folder.
  EXPECT_TRUE(located == application);
  FSSpec plain{};
  EXPECT_EQ(GetApplFileSpec(&plain), noErr);
  EXPECT_EQ(plain.parID, application.parID);

  // For X.app/Contents/MacOS/X this is X.app: three folders up.
  FSSpec root = UFileLocator::PackageRoot();
  UInt8 path[4096];
  ASSERT_EQ(FSpMakePath(&root, path, sizeof path), noErr);
  EXPECT_EQ(fs::path(reinterpret_cast<const char*>(path)),
            executable.parent_path().parent_path().parent_path());
}

TEST(UProcessUtils, FindsAndCountsThisProcess) {
  ProcessSerialNumber process{};
  FSSpec spec{};
  EXPECT_EQ(FindProcess('\?\?\?\?', 'APPL', &process, &spec), noErr);
  ProcessSerialNumber current{};
  GetCurrentProcess(&current);
  Boolean same = false;
  SameProcess(&process, &current, &same);
  EXPECT_TRUE(same);
  EXPECT_EQ(FindProcess('none', 'APPL', &process, nullptr), procNotFound);
  // When nothing matches, the result is procNotFound and the serial number is cleared to 0.
  EXPECT_EQ(process.lowLongOfPSN, 0u);
  SInt16 count = -1;
  EXPECT_EQ(CountProcesses('\?\?\?\?', 'APPL', &count), noErr);
  EXPECT_EQ(count, 1);
  // Counting with no match still returns noErr and gives a count of 0.
  EXPECT_EQ(CountProcesses('none', 'APPL', &count), noErr);
  EXPECT_EQ(count, 0);
}

// The log folder is kept for the process, so each case runs in a child of its own.
TEST(UFileLocatorDeathTest, LogFileSpecNamesTheFileInTheLogFolder) {
  // The threadsafe style starts the child by running the test binary again, so the child has not
  // found a log folder yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // XDG_STATE_HOME is set before the first lookup, so the folder is made as state/Skelvar with
  // owner-only permissions. The child exits 0 only if the spec, the folder path and those
  // permissions all match.
  EXPECT_EXIT(
      {
        char pattern[] = "/tmp/logspec-XXXXXX";
        if (mkdtemp(pattern) == nullptr) _exit(2);
        std::string state = std::string(pattern) + "/state";
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        FSSpec spec = UFileLocator::LogFSSpec("log-window");
        UInt8 path[4096];
        bool ok = FSpMakePath(&spec, path, sizeof path) == noErr &&
                  std::string(reinterpret_cast<const char*>(path)) == state + "/Skelvar/log-window" &&
                  UFileLocator::LogDirectoryPath() == state + "/Skelvar/" &&
                  (fs::status(state + "/Skelvar").permissions() & fs::perms::all) == fs::perms::owner_all;
        fs::remove_all(pattern);
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
