/*
 * Tests bundle lookup and loading on temporary folders built for each test: bundles are found in a
 * folder by extension, their Info.plist is read from XML or binary form, and test code copied in
 * as the executable is loaded and called. Helpers write XML plists from key and string entries and
 * assemble binary plists byte by byte, which lets tests build shared, self-referencing or very
 * deep objects. Each CFBundleTest gets a fresh root folder in SetUp, and TearDown removes it. The
 * main-bundle tests pick that bundle by an explicit path, an environment variable or the running
 * program's location.
 */
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Returns "<not a string>" for null or for any non-string object, and "<failed>" when the UTF-8
// conversion does not fit the 1024-byte buffer.
std::string Text(CFTypeRef str) {
  if (str == nullptr || CFGetTypeID(str) != CFStringGetTypeID()) {
    return "<not a string>";
  }
  char buffer[1024];
  return CFStringGetCString(static_cast<CFStringRef>(str), buffer, sizeof buffer,
                            kCFStringEncodingUTF8)
             ? buffer
             : "<failed>";
}

std::string Path(CFURLRef url) {
  UInt8 buffer[4096];
  std::string path = url != nullptr && CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer)
                         ? reinterpret_cast<const char*>(buffer)
                         : "<none>";
  CFRelease(url);
  return path;
}

// Wraps the entries in a complete XML property list whose top level is a single dictionary.
std::string InfoPlist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n" +
         entries + "</dict>\n</plist>\n";
}

std::string Entry(const std::string& key, const std::string& value) {
  return "<key>" + key + "</key><string>" + value + "</string>\n";
}

// Writes the low 32 bits of object big-endian and drops any higher bits. For example, Ref(0x0102)
// gives the bytes 00 00 01 02.
std::string Ref(UInt64 object) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += char((object >> shift) & 0xFF);
  }
  return bytes;
}

// An object's marker byte followed by its references.
std::string Object(char marker, std::initializer_list<UInt64> refs) {
  std::string bytes(1, marker);
  for (UInt64 ref : refs) bytes += Ref(ref);
  return bytes;
}

// A binary property list of the objects' bytes (object 0 at the top) with four-byte
// offsets and references; the offset table follows the objects unless tableOffset is set.
std::string BinaryPlist(const std::vector<std::string>& objects, UInt64 tableOffset = 0) {
  // Each object's start offset is counted from the front, including the 8-byte "bplist00" header.
  // Two one-byte objects therefore start at 8 and 9, and the table itself lands at 10.
  std::string bytes = "bplist00";
  std::string table;
  for (const std::string& object : objects) {
    table += Ref(bytes.size());
    bytes += object;
  }
  UInt64 tablePosition = bytes.size();
  bytes += table;
  // The trailer is 32 bytes: six zero bytes, three one-byte fields, then the object count, top
  // object index 0 and table position, each as 8 big-endian bytes. A nonzero tableOffset replaces
  // the real position.
  std::string trailer(6, '\0');
  trailer += char(0);  // sort version
  trailer += char(4);  // offset size
  trailer += char(4);  // object reference size
  for (UInt64 value : {UInt64(objects.size()), UInt64(0), tableOffset != 0 ? tableOffset : tablePosition}) {
    for (int shift = 56; shift >= 0; shift -= 8) {
      trailer += char((value >> shift) & 0xFF);
    }
  }
  return bytes + trailer;
}

// Arrays each holding `fanout` references to the next one: nesting `count` deep, and
// fanout^count values once libplist copies the shared ones.
std::string BinaryArrayChain(size_t count, int fanout) {
  std::vector<std::string> objects;
  // Objects 0 to count-2 each refer fanout times to the next object, and the last object holds no
  // references. fanout is ORed into the marker byte, so it must stay below 16. For example,
  // BinaryArrayChain(3, 1) gives 0 referring to 1, 1 referring to 2, and 2 empty.
  for (size_t i = 0; i + 1 < count; ++i) {
    std::string array(1, char(0xA0 | fanout));
    for (int k = 0; k < fanout; ++k) {
      array += Ref(i + 1);
    }
    objects.push_back(array);
  }
  objects.push_back(std::string(1, char(0xA0)));
  return BinaryPlist(objects);
}

// The defaults give a package type and a signature of four characters each, and every plist
// carries version "2.1".
std::string PluginInfo(const std::string& executable, const std::string& type = "SVxm",
                       const std::string& creator = "zkSV") {
  return InfoPlist(Entry("CFBundleExecutable", executable) + Entry("CFBundlePackageType", type) +
                   Entry("CFBundleSignature", creator) + Entry("CFBundleVersion", "2.1"));
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class CFBundleTest : public testing::Test {
 protected:
  // mkdtemp creates the folder and replaces the XXXXXX in place, so afterwards pattern holds the
  // unique path.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cfbundleXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // A bundle folder with Contents/Info.plist (none when info is empty) and, when
  // executable is given, the test code copied to Contents/MacOS/<executable>.
  fs::path MakeBundle(const std::string& relative, const std::optional<std::string>& info,
                      const char* executable = nullptr) {
    fs::path bundle = root_ / relative;
    fs::create_directories(bundle / "Contents");
    if (info) {
      WriteFile(bundle / "Contents" / "Info.plist", *info);
    }
    if (executable != nullptr) {
      fs::create_directories(bundle / "Contents" / "MacOS");
      fs::copy_file(CF_TEST_BUNDLE_CODE, bundle / "Contents" / "MacOS" / executable);
    }
    return bundle;
  }

  // Defaults to a directory URL, since bundles are folders.
  CFURLRef URL(const fs::path& path, bool isDirectory = true) {
    std::string text = path.string();
    return CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()), isDirectory);
  }

  // The URL is released as soon as the bundle exists, and the caller releases the returned bundle.
  CFBundleRef Create(const fs::path& path) {
    CFURLRef url = URL(path);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    return bundle;
  }

  fs::path root_;
};

using EntryPoint = int (*)(int);
// The code the tests expect whenever a package type or creator is missing or is not exactly four
// characters.
constexpr UInt32 kUnknown = FOUR_CHAR_CODE("????");

TEST_F(CFBundleTest, FindsBundlesByExtensionAndReadsTheirPackageInfo) {
  std::string code = "Code";
  MakeBundle("Plugins/Beta.svp", PluginInfo(code));
  MakeBundle("Plugins/Alpha.svp", PluginInfo(code, "APPL", "ttxt"));
  // Gamma.app has the wrong extension, File.svp is a plain file, and Flat.svp keeps its Info.plist
  // directly in the folder rather than in Contents.
  MakeBundle("Plugins/Gamma.app", PluginInfo(code));
  MakeBundle("Plugins/Short.svp", PluginInfo(code, "SVx", "zkSVx"));
  WriteFile(root_ / "Plugins" / "File.svp", "a file, not a bundle");
  fs::create_directories(root_ / "Plugins" / "Flat.svp");
  WriteFile(root_ / "Plugins" / "Flat.svp" / "Info.plist", PluginInfo(code));

  CFURLRef folder = URL(root_ / "Plugins");
  CFArrayRef bundles = CFBundleCreateBundlesFromDirectory(nullptr, folder, CFSTR("svp"));
  CFRelease(folder);
  ASSERT_NE(bundles, nullptr);

  struct Expected {
    const char* name;
    UInt32 type;
    UInt32 creator;
  };
  // The four matches are expected in name order, with Gamma.app and the plain file left out.
  // Short.svp's three- and five-character codes both give kUnknown.
  const Expected expected[] = {
      {"Alpha.svp", 'APPL', 'ttxt'},
      {"Beta.svp", 'SVxm', 'zkSV'},
      {"Flat.svp", 'SVxm', 'zkSV'},
      {"Short.svp", kUnknown, kUnknown},  // codes must be four characters
  };
  ASSERT_EQ(CFArrayGetCount(bundles), CFIndex(std::size(expected)));
  for (CFIndex i = 0; i < CFArrayGetCount(bundles); ++i) {
    SCOPED_TRACE(expected[i].name);
    auto bundle = static_cast<CFBundleRef>(const_cast<void*>(CFArrayGetValueAtIndex(bundles, i)));
    ASSERT_EQ(CFGetTypeID(bundle), CFBundleGetTypeID());
    EXPECT_EQ(Path(CFBundleCopyBundleURL(bundle)), (root_ / "Plugins" / expected[i].name).string());
    UInt32 type = 0;
    UInt32 creator = 0;
    CFBundleGetPackageInfo(bundle, &type, &creator);
    EXPECT_EQ(type, expected[i].type);
    EXPECT_EQ(creator, expected[i].creator);
  }

  // A flat bundle is its own support folder and keeps its executable beside Info.plist.
  auto flat = static_cast<CFBundleRef>(const_cast<void*>(CFArrayGetValueAtIndex(bundles, 2)));
  EXPECT_EQ(Path(CFBundleCopySupportFilesDirectoryURL(flat)), (root_ / "Plugins" / "Flat.svp").string());
  EXPECT_EQ(Path(CFBundleCopyExecutableURL(flat)), (root_ / "Plugins" / "Flat.svp" / code).string());
  CFRelease(bundles);

  // A folder that does not exist gives neither an array nor a bundle, and a plain file gives no
  // bundle.
  CFURLRef missing = URL(root_ / "NoSuchFolder");
  EXPECT_EQ(CFBundleCreateBundlesFromDirectory(nullptr, missing, CFSTR("svp")), nullptr);
  EXPECT_EQ(CFBundleCreate(nullptr, missing), nullptr);
  CFRelease(missing);
  CFURLRef file = URL(root_ / "Plugins" / "File.svp");
  EXPECT_EQ(CFBundleCreate(nullptr, file), nullptr);
  CFRelease(file);
}

TEST_F(CFBundleTest, LoadsTheExecutableAndFindsItsFunction) {
  fs::path path = MakeBundle("Plugwell.svp", PluginInfo("Plugwell"), "Plugwell");
  CFBundleRef bundle = Create(path);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(Path(CFBundleCopySupportFilesDirectoryURL(bundle)), (path / "Contents").string());
  EXPECT_EQ(Path(CFBundleCopyResourcesDirectoryURL(bundle)), (path / "Contents" / "Resources").string());
  EXPECT_EQ(Path(CFBundleCopyBuiltInPlugInsURL(bundle)), (path / "Contents" / "PlugIns").string());
  EXPECT_EQ(Path(CFBundleCopyExecutableURL(bundle)), (path / "Contents" / "MacOS" / "Plugwell").string());
  EXPECT_EQ(Text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleVersion"))), "2.1");

  EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
  ASSERT_TRUE(CFBundleLoadExecutable(bundle));
  EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
  auto entry = reinterpret_cast<EntryPoint>(
      CFBundleGetFunctionPointerForName(bundle, CFSTR("BundleTestEntry")));
  ASSERT_NE(entry, nullptr);
  // The expected results add the call number: 10 * 3 + 1 = 31 here, and 1 * 3 + 2 = 5 on the
  // second call below.
  EXPECT_EQ(entry(10), 31);  // 10 * 3 + first call
  // A name the code does not provide gives null rather than failing.
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("PlugInMain")), nullptr);
  CFRelease(bundle);

  // The code stays loaded after the bundle is gone: the function still works.
  EXPECT_EQ(entry(1), 5);

  // Asking for a function loads a bundle that is not loaded yet.
  fs::path other = MakeBundle("Other.svp", PluginInfo("Other"), "Other");
  // Other.svp holds the same code under another name and is not loaded before the lookup.
  CFBundleRef second = Create(other);
  auto otherEntry = reinterpret_cast<EntryPoint>(
      CFBundleGetFunctionPointerForName(second, CFSTR("BundleTestEntry")));
  ASSERT_NE(otherEntry, nullptr);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(second));
  CFRelease(second);
}

TEST_F(CFBundleTest, ReadsABinaryInfoPlistWithNestedValues) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("org.example.bin"));
  plist_dict_set_item(root, "CFBundlePackageType", plist_new_string("SVxm"));
  plist_dict_set_item(root, "Count", plist_new_uint(12));
  plist_dict_set_item(root, "Enabled", plist_new_bool(1));
  plist_dict_set_item(root, "Ratio", plist_new_real(0.25));
  plist_t list = plist_new_array();
  plist_array_append_item(list, plist_new_string("first"));
  plist_t inner = plist_new_dict();
  plist_dict_set_item(inner, "Name", plist_new_string("caf\xC3\xA9"));
  plist_array_append_item(list, inner);
  plist_dict_set_item(root, "List", list);
  plist_dict_set_item(root, "Blob", plist_new_data("\x01\x02\x03", 3));
  char* bytes = nullptr;
  uint32_t length = 0;
  // libplist serializes the tree to binary. The bytes are copied into strings before
  // plist_to_bin_free releases them.
  plist_to_bin(root, &bytes, &length);
  plist_free(root);
  ASSERT_NE(bytes, nullptr);
  fs::path path = MakeBundle("Binary.bundle", std::string(bytes, length));
  WriteFile(path / "Contents" / "Info.plist", std::string(bytes, length));  // may hold NULs
  plist_to_bin_free(bytes);

  CFBundleRef bundle = Create(path);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(Text(CFBundleGetIdentifier(bundle)), "org.example.bin");
  // Seven keys were set at the top level; the Name inside List's nested dictionary does not count.
  EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bundle)), 7);

  auto count = static_cast<CFNumberRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Count")));
  SInt32 n = 0;
  ASSERT_EQ(CFGetTypeID(count), CFNumberGetTypeID());
  EXPECT_TRUE(CFNumberGetValue(count, kCFNumberSInt32Type, &n));
  EXPECT_EQ(n, 12);
  // The boolean comes back as the shared true constant, so a pointer comparison is enough.
  EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Enabled")), kCFBooleanTrue);
  double ratio = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Ratio"))),
                   kCFNumberFloat64Type, &ratio);
  EXPECT_EQ(ratio, 0.25);

  auto items = static_cast<CFArrayRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("List")));
  ASSERT_EQ(CFGetTypeID(items), CFArrayGetTypeID());
  ASSERT_EQ(CFArrayGetCount(items), 2);
  EXPECT_EQ(Text(CFArrayGetValueAtIndex(items, 0)), "first");
  auto nested = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(items, 1));
  ASSERT_EQ(CFGetTypeID(nested), CFDictionaryGetTypeID());
  EXPECT_EQ(Text(CFDictionaryGetValue(nested, CFSTR("Name"))), "caf\xC3\xA9");

  auto blob = static_cast<CFDataRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Blob")));
  ASSERT_EQ(CFGetTypeID(blob), CFDataGetTypeID());
  ASSERT_EQ(CFDataGetLength(blob), 3);
  EXPECT_EQ(CFDataGetBytePtr(blob)[2], 3);
  CFRelease(bundle);
}

TEST_F(CFBundleTest, BinaryInfoPlistMayShareObjects) {
  // A dictionary whose two keys share one array, which holds one value twice.
  fs::path path = MakeBundle("Shared.bundle", BinaryPlist({Object('\xD2', {1, 3, 2, 2}), "\x51" "A",
                                                           Object('\xA2', {4, 4}), "\x51" "B", "\x09"}));
  CFBundleRef bundle = Create(path);
  ASSERT_NE(bundle, nullptr);
  for (CFStringRef key : {CFSTR("A"), CFSTR("B")}) {
    auto array = static_cast<CFArrayRef>(CFBundleGetValueForInfoDictionaryKey(bundle, key));
    ASSERT_EQ(CFGetTypeID(array), CFArrayGetTypeID());
    ASSERT_EQ(CFArrayGetCount(array), 2);
    // Both keys reach a two-entry array whose second entry is true, so every use of a shared
    // object is resolved.
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), kCFBooleanTrue);
  }
  CFRelease(bundle);
}

TEST_F(CFBundleTest, MissingOrDamagedInfoPlistGivesAnEmptyDictionary) {
  // A million opening tags, plus a copy closed by a million matching tags, reach far deeper than
  // any real Info.plist.
  std::string deep;
  for (int i = 0; i < 1000000; ++i) {
    deep += "<array>";
  }
  std::string closedDeep = deep;
  for (int i = 0; i < 1000000; ++i) {
    closedDeep += "</array>";
  }
  const std::string good = PluginInfo("Damaged");
  struct Case {
    const char* name;
    std::optional<std::string> info;
  };
  // Every case must still give a bundle, with an empty info dictionary and unknown codes. The
  // binary cases include a table offset far past the file's end, a dictionary whose references
  // name itself, a chain 100000 deep, and 41 arrays each naming the next twice.
  const Case cases[] = {
      {"no file", std::nullopt},
      {"empty file", ""},
      {"not a property list", "this is not a plist"},
      {"cut short", good.substr(0, good.size() / 2)},
      {"top level is an array", "<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>"},
      {"text that is not UTF-8", InfoPlist(Entry("CFBundlePackageType", "SV\xFF\xFE"))},
      {"nested too deep", "<?xml version=\"1.0\"?><plist><dict><key>k</key>" + closedDeep + "</dict></plist>"},
      {"nested too deep and unclosed", "<?xml version=\"1.0\"?><plist><dict><key>k</key>" + deep},
      {"binary cut short", std::string("bplist00\xD1\x01\x02\x51", 12)},
      {"binary with a bad offset table", BinaryPlist({"\x08"}, 0xFFFFFFF0)},
      {"binary dictionary holding itself", BinaryPlist({Object('\xD1', {0, 0})})},
      {"binary nested too deep", BinaryArrayChain(100000, 1)},
      {"binary sharing one array 2^40 times", BinaryArrayChain(41, 2)},
      {"binary top level is an array", BinaryArrayChain(3, 1)},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own numbered folder with the code copied in as Damaged, so a failed load
    // can come only from the unreadable plist.
    fs::path path = MakeBundle("Damaged" + std::to_string(index++) + ".svp", c.info, "Damaged");
    CFBundleRef bundle = Create(path);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bundle)), 0);
    UInt32 type = 0;
    UInt32 creator = 0;
    CFBundleGetPackageInfo(bundle, &type, &creator);
    EXPECT_EQ(type, kUnknown);
    EXPECT_EQ(creator, kUnknown);
    EXPECT_EQ(CFBundleGetIdentifier(bundle), nullptr);
    // Without a readable Info.plist nothing names the executable, so nothing is loaded.
    EXPECT_FALSE(CFBundleLoadExecutable(bundle));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("BundleTestEntry")), nullptr);
    CFRelease(bundle);
  }
}

TEST_F(CFBundleTest, ExecutableMustBeAFileInsideTheBundle) {
  // A relative path climbing out of the bundle, an absolute library path and the parent-folder
  // name: none may yield an executable URL.
  const char* names[] = {"../../Escape", "/usr/lib/libc.so.6", ".."};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    fs::path path = MakeBundle("Escape.svp", PluginInfo(name));
    CFBundleRef bundle = Create(path);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFBundleCopyExecutableURL(bundle), nullptr);
    EXPECT_FALSE(CFBundleLoadExecutable(bundle));
    CFRelease(bundle);
    // Removing the folder lets the next name build Escape.svp from scratch.
    fs::remove_all(path);
  }

  // A named executable that is not there, or is not a shared object, fails to load.
  fs::path missing = MakeBundle("Missing.svp", PluginInfo("Missing"));
  CFBundleRef bundle = Create(missing);
  EXPECT_FALSE(CFBundleLoadExecutable(bundle));
  // A shell script now sits at the named path but is not loadable code, so loading still fails and
  // the bundle stays unloaded.
  WriteFile(missing / "Contents" / "MacOS" / "Missing", "#!/bin/sh\n");
  EXPECT_FALSE(CFBundleLoadExecutable(bundle));
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
  CFRelease(bundle);
}

TEST(CFMainBundle, OverriddenByPathAndFoundFromTheProgram) {
  // Changes process-wide state. Clearing the variable first leaves the explicit path as the only
  // source.
  unsetenv("SKELVAR_MAIN_BUNDLE");
  // The path names the folder above SKELVAR_BUNDLE_DIR. The support files folder then comes back
  // as SKELVAR_BUNDLE_DIR itself, normalized.
  SkelvarSetMainBundlePath(SKELVAR_BUNDLE_DIR "/..");
  CFBundleRef app = CFBundleGetMainBundle();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(CFBundleGetMainBundle(), app);
  EXPECT_EQ(Text(CFBundleGetIdentifier(app)), "org.skelvar.Skelvar");
  EXPECT_NE(Text(CFBundleGetValueForInfoDictionaryKey(app, CFSTR("CFBundleVersion"))),
            "<not a string>");
  EXPECT_EQ(Path(CFBundleCopySupportFilesDirectoryURL(app)),
            fs::path(SKELVAR_BUNDLE_DIR).lexically_normal().string());

  // The environment variable names it too.
  setenv("SKELVAR_MAIN_BUNDLE", SKELVAR_BUNDLE_DIR "/../", 1);
  // Clearing the explicit path leaves the environment variable, trailing slash included, to name
  // the bundle.
  SkelvarSetMainBundlePath(nullptr);
  EXPECT_EQ(Text(CFBundleGetIdentifier(CFBundleGetMainBundle())), "org.skelvar.Skelvar");

  // Without either the test program's own folder is its bundle.
  unsetenv("SKELVAR_MAIN_BUNDLE");
  SkelvarSetMainBundlePath(nullptr);
  CFBundleRef own = CFBundleGetMainBundle();
  ASSERT_NE(own, nullptr);
  // /proc/self/exe links to the running program: its folder is expected as the bundle, and the
  // file itself as the executable.
  fs::path program = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(Path(CFBundleCopyBundleURL(own)), program.parent_path().string());
  EXPECT_EQ(Path(CFBundleCopyExecutableURL(own)), program.string());
  EXPECT_TRUE(CFBundleLoadExecutable(own));

  // The replaced bundle stays usable by whoever still holds it.
  EXPECT_EQ(Text(CFBundleGetIdentifier(app)), "org.skelvar.Skelvar");
}

TEST_F(CFBundleTest, ProgramInsideABundleTreeHasThatBundle) {
  fs::path bundle = MakeBundle("Probe.app", InfoPlist(Entry("CFBundleIdentifier", "org.example.probe")));
  fs::create_directories(bundle / "Contents" / "MacOS");
  fs::path program = bundle / "Contents" / "MacOS" / "Probe";
  fs::copy_file(CF_TEST_PROBE, program);
  // env -u removes the variable only for the child, and the single quotes keep the temporary path
  // a single argument.
  std::string command = "env -u SKELVAR_MAIN_BUNDLE '" + program.string() + "'";
  FILE* output = popen(command.c_str(), "r");
  ASSERT_NE(output, nullptr);
  std::array<char, 4096> buffer{};
  std::string text;
  // Collects all of the child's standard output. pclose then returns its exit status, which must
  // be 0.
  while (fgets(buffer.data(), int(buffer.size()), output) != nullptr) {
    text += buffer.data();
  }
  EXPECT_EQ(pclose(output), 0);
  // The probe must print its bundle path, then the identifier, each on its own line. fs::canonical
  // resolves links in the temporary path so the two compare equal.
  EXPECT_EQ(text, fs::canonical(bundle).string() + "\norg.example.probe\n");
}

}  // namespace
