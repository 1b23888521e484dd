/*
 * Tests UFileLocator against the running installation. It checks the capture tool's name, that the
 * tool's full path ends inside a bundle, the name of the plug-ins folder, and that the log file
 * path lies under the user's state folder and can be written. Names are read with the File Manager
 * as HFSUniStr255 and compared, unit by unit, with ASCII text.
 */
#include "selftest/UFileLocatorTest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include <cppunit/TestSuite.h>

#include "foundation/StCFObject.h"
#include "foundation/StringUtils.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "selftest/SelfTestAssert.h"

namespace {

log4cpp::Category* gFileLocatorTestLog = &log4cpp::Category::getInstance("UFileLocatorTest");

const std::string kToolEnding = "/Contents/MacOS/SkelvarCaptureTool";

// The folder the log folder lives in: $XDG_STATE_HOME when it is an absolute path, else
// .local/state in the home folder.
std::string StateFolder() {
  // A relative XDG_STATE_HOME is ignored. A missing HOME leaves the relative ".local/state".
  // Trailing slashes are stripped so that the caller can append "/". For example,
  // "/home/u/.local/state/" becomes "/home/u/.local/state", while "/" stays as it is because of
  // the size check.
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path folder;
  if (state != nullptr && state[0] == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::filesystem::path(home != nullptr ? home : "") / ".local/state";
  }
  std::string text = folder.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

}  // namespace

CppUnit::Test* UFileLocatorTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("UFileLocatorTest");
  suite->addTest(SELFTEST_CASE(UFileLocatorTest, testPacketCaptureTool));
  suite->addTest(SELFTEST_CASE(UFileLocatorTest, testFullPath));
  suite->addTest(SELFTEST_CASE(UFileLocatorTest, PlugwellsDirectory));
  suite->addTest(SELFTEST_CASE(UFileLocatorTest, testLogFilePath));
  return suite.release();
}

HFSUniStr255 UFileLocatorTest::getFilename(const FSRef& ref) const {
  HFSUniStr255 name{};
  OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr);
  // The hex dump is built only when debug logging is on.
  if (gFileLocatorTestLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "getFilename" << " err=" << err << " name=" << "\n"
         << hexDump(name.unicode, 64, 16);
    gFileLocatorTestLog->debug(text.str());
  }
  if (err != noErr) {
    ULog4Cpp::Throw(err, __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  return name;
}

HFSUniStr255 UFileLocatorTest::getFilename(CFURLRef url) const {
  FSRef ref{};
  if (!CFURLGetFSRef(url, &ref)) {
    SELFTEST_FAIL("could not convert URL to FSRef");
  }
  return getFilename(ref);
}

bool UFileLocatorTest::compareFilename(const HFSUniStr255& name, const std::string& expected) const {
  // length counts UTF-16 units, so a name of any other length fails before the loop.
  if (name.length != expected.size()) {
    return false;
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Casting to unsigned char makes a byte such as 0xE9 compare as 233 rather than as a negative
    // value.
    if (name.unicode[i] != static_cast<unsigned char>(expected[i])) {
      std::ostringstream text;
      text << "compareFilename" << " name mismatch at index=" << i;
      gFileLocatorTestLog->error(text.str());
      return false;
    }
  }
  return true;
}

void UFileLocatorTest::testPacketCaptureTool() {
  const std::string& name = UFileLocator::PacketCaptureToolName();
  FSRef tool = UFileLocator::Tool(name);
  HFSUniStr255 filename = getFilename(tool);
  SELFTEST_ASSERT_MESSAGE("name mismatch", compareFilename(filename, "SkelvarCaptureTool"));
}

void UFileLocatorTest::testFullPath() {
  FSRef tool = UFileLocator::Tool(UFileLocator::PacketCaptureToolName());
  std::string path = UFileLocator::FullPath(tool);
  // For "/A/B.app/Contents/MacOS/SkelvarCaptureTool" (8 + 34 characters) the expected index is 8.
  // find returns the first match, or -1 when there is none.
  long expectedIndex = long(path.size()) - long(kToolEnding.size());
  std::string::size_type found = path.find(kToolEnding);
  long index = found == std::string::npos ? -1 : long(found);
  if (index != expectedIndex) {
    std::ostringstream text;
    text << "testFullPath" << " got index=" << index << " expectedIndex=" << expectedIndex;
    gFileLocatorTestLog->error(text.str());
    SELFTEST_FAIL("does not end with expected full path ending");
  }
  // If the path is one character shorter than the ending, both indexes are -1 and the check above
  // passes; this check then fails. It needs at least two characters, such as "/A", before the
  // ending.
  SELFTEST_ASSERT_MESSAGE("returned path too short, does not include drive/folder path before package root",
                          index >= 2);
}

void UFileLocatorTest::PlugwellsDirectory() {
  StCFObject url(UFileLocator::PluginDirectory());
  HFSUniStr255 filename = getFilename(static_cast<CFURLRef>(url.get()));
  SELFTEST_ASSERT_MESSAGE("name mismatch", compareFilename(filename, "Plugins"));
}

void UFileLocatorTest::testLogFilePath() {
  const std::string filename = "UFileLocatorTest.log.txt";
  std::string path = UFileLocator::LogFilePath(filename);
  SELFTEST_ASSERT_MESSAGE("LogFilePath() must not return an empty string", !path.empty());
  SELFTEST_ASSERT_MESSAGE("LogFilePath() must not return the same string as the filename", path != filename);
  std::string::size_type at = path.find(filename);
  SELFTEST_ASSERT_MESSAGE("LogFilePath() end with the filename",
                          at != std::string::npos && at + filename.size() == path.size());
  SELFTEST_ASSERT_MESSAGE("LogFilePath() must return an absolute path, starting with '/'", path[0] == '/');
  // The log folder on Linux: Skelvar in the user's state folder.
  const std::string state = StateFolder();
  SELFTEST_ASSERT_MESSAGE("LogFilePath() must start with the user's state folder",
                          path.compare(0, state.size() + 1, state + "/") == 0);
  SELFTEST_ASSERT_MESSAGE("LogFilePath() must contain /Skelvar/",
                          path.find("/Skelvar/") != std::string::npos);
  // "w+" creates the file or empties it, so it exists in the log folder after the test.
  FILE* file = std::fopen(path.c_str(), "w+");
  SELFTEST_ASSERT_MESSAGE("LogFilePath() must return a path to a file that we can write to", file != nullptr);
  std::fputs("testLogFilePath", file);
  std::fclose(file);
}
