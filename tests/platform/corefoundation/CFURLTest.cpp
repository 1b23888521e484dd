/*
 * Tests CFURL file URLs built from POSIX paths. It covers appending and deleting path components,
 * reading extensions, converting back to file-system paths, and converting to and from FSRef.
 * Helpers turn a CFString or CFURL into std::string, using "<null>" and "<failed>" markers so that
 * missing or unconvertible results still compare as text. FolderURL makes a directory URL from a
 * UTF-8 path, and Take releases the results of Copy calls, which the caller owns.
 */
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/Files.h"

namespace {

// A null string becomes "<null>", which the extension cases expect when a path has no extension.
std::string Text(CFStringRef str) {
  if (str == nullptr) {
    return "<null>";
  }
  char buffer[1024];
  return CFStringGetCString(str, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<failed>";
}

// Takes the reference and gives its text.
std::string Take(CFStringRef str) {
  std::string text = Text(str);
  CFRelease(str);
  return text;
}

std::string Path(CFURLRef url) {
  UInt8 buffer[1024];
  // Passing true resolves against the base, so a relative URL comes back as an absolute path.
  return CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer)
             ? reinterpret_cast<const char*>(buffer)
             : "<failed>";
}

CFURLRef FolderURL(const char* path) {
  CFStringRef text = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
  // The final true marks the URL as a directory, so its string form ends in a slash.
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, true);
  CFRelease(text);
  return url;
}

TEST(CFURL, AppendingComponentsToTheSupportFolder) {
  CFURLRef contents = FolderURL("/opt/Skelvar.app/Contents/");
  EXPECT_EQ(Text(CFURLGetString(contents)), "file:///opt/Skelvar.app/Contents/");

  struct Case {
    CFStringRef component;
    bool isDirectory;
    const char* path;
    const char* string;
  };
  // The isDirectory flag alone decides the final slash of the string, as the decoders/ case shows,
  // while the file-system path never ends in one. Spaces, '#' and UTF-8 bytes are percent-escaped
  // in the string but kept raw in the path.
  const Case cases[] = {
      {CFSTR("Plugins/"), true, "/opt/Skelvar.app/Contents/Plugins",
       "file:///opt/Skelvar.app/Contents/Plugins/"},
      {CFSTR("decoders/"), false, "/opt/Skelvar.app/Contents/decoders",
       "file:///opt/Skelvar.app/Contents/decoders"},
      {CFSTR("Tool.app/Contents/MacOS/Tool"), false, "/opt/Skelvar.app/Contents/Tool.app/Contents/MacOS/Tool",
       "file:///opt/Skelvar.app/Contents/Tool.app/Contents/MacOS/Tool"},
      {CFSTR("Plugwells/Plug well #1.svp"), true, "/opt/Skelvar.app/Contents/Plugwells/Plug well #1.svp",
       "file:///opt/Skelvar.app/Contents/Plugwells/Plug%20well%20%231.svp/"},
      {CFSTR("caf\xC3\xA9"), false, "/opt/Skelvar.app/Contents/caf\xC3\xA9",
       "file:///opt/Skelvar.app/Contents/caf%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CFURLRef url = CFURLCreateCopyAppendingPathComponent(nullptr, contents, c.component, c.isDirectory);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Path(url), c.path);
    EXPECT_EQ(Text(CFURLGetString(url)), c.string);
    EXPECT_EQ(bool(CFURLHasDirectoryPath(url)), c.isDirectory);
    EXPECT_EQ(Take(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)), c.path);
    CFRelease(url);
  }
  CFRelease(contents);
}

TEST(CFURL, ComponentsAndExtensions) {
  struct Case {
    const char* path;
    const char* last;
    const char* extension;
    const char* parent;
  };
  // Only the text after the last dot is the extension, and a leading or trailing dot gives none.
  // The parent of a top-level item and of the root itself is "/".
  const Case cases[] = {
      {"/x/Plugwell.svp", "Plugwell.svp", "svp", "/x"},
      {"/x/archive.tar.gz", "archive.tar.gz", "gz", "/x"},
      {"/x/.hidden", ".hidden", "<null>", "/x"},
      {"/x/trailing.", "trailing.", "<null>", "/x"},
      {"/x/noext", "noext", "<null>", "/x"},
      {"/top", "top", "<null>", "/"},
      {"/", "/", "<null>", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CFURLRef url = FolderURL(c.path);
    EXPECT_EQ(Take(CFURLCopyLastPathComponent(url)), c.last);
    EXPECT_EQ(Take(CFURLCopyPathExtension(url)), c.extension);
    CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
    EXPECT_EQ(Path(parent), c.parent);
    // In every case the parent comes back as a directory URL.
    EXPECT_TRUE(CFURLHasDirectoryPath(parent));
    CFRelease(parent);
    CFRelease(url);
  }
}

TEST(CFURL, RelativePathsAndBufferLimits) {
  // The relative path is resolved against the process's current directory when it is converted.
  CFURLRef relative = FolderURL("some/where");
  std::string expected = std::filesystem::current_path().string() + "/some/where";
  EXPECT_EQ(Path(relative), expected);

  UInt8 small[8];
  // The resolved path needs more than 8 bytes, so the conversion reports failure.
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(relative, true, small, sizeof small));
  CFRelease(relative);

  // An empty path gives no URL at all.
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR(""), kCFURLPOSIXPathStyle, true), nullptr);

  CFURLRef a = FolderURL("/a//b/");
  CFURLRef b = FolderURL("/a/b");
  // The doubled slash and the trailing slash make no difference, so the two URLs are equal and
  // hash alike.
  EXPECT_TRUE(CFEqual(a, b));
  EXPECT_EQ(CFHash(a), CFHash(b));
  CFRelease(a);
  CFRelease(b);
}

TEST(CFURL, FSRefConversionNeedsAnExistingItem) {
  char pattern[] = "/tmp/cfurlXXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the real folder path.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string folder = pattern;

  CFURLRef url = FolderURL(folder.c_str());
  FSRef ref;
  // An FSRef is made only for an item that exists, so the test creates a fresh folder first.
  ASSERT_TRUE(CFURLGetFSRef(url, &ref));
  UInt8 path[1024];
  ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
  EXPECT_EQ(reinterpret_cast<const char*>(path), folder);

  CFURLRef back = CFURLCreateFromFSRef(nullptr, &ref);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(CFEqual(back, url));  // a folder, so the directory flag is set
  CFRelease(back);

  // The appended item is never created on disk, so no FSRef can be made for it.
  CFURLRef missing = CFURLCreateCopyAppendingPathComponent(nullptr, url, CFSTR("missing"), false);
  EXPECT_FALSE(CFURLGetFSRef(missing, &ref));
  CFRelease(missing);
  CFRelease(url);
  // Removes the scratch folder once the URLs are released.
  std::filesystem::remove_all(folder);
}

}  // namespace
