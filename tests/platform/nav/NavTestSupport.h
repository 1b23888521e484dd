// A folder of files with Finder types from their extensions, for the chooser tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/Files.h"
#include "platform/hitoolbox/NavigationTesting.h"

// Creates a temporary folder with capture.pkt, notes.txt, filters.flt, .hidden.pkt and an empty
// sub folder, resets NavTesting and makes the folder the dialogs' start; the destructor resets
// again and removes the folder.
class NavFolder {
 public:
  NavFolder() {
    char pattern[] = "/tmp/skelvar-nav-XXXXXX";
    mPath = mkdtemp(pattern);
    for (const char* name : {"capture.pkt", "notes.txt", "filters.flt", ".hidden.pkt"}) Write(name, "x");
    std::filesystem::create_directory(mPath + "/sub");
    NavTesting::Reset();
    NavTesting::SetStartFolder(mPath);
  }
  ~NavFolder() {
    NavTesting::Reset();
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
  }
  // Copying is deleted because each copy would remove the same folder when destroyed.
  NavFolder(const NavFolder&) = delete;
  NavFolder& operator=(const NavFolder&) = delete;

  const std::string& Path() const { return mPath; }
  // Joins a name under the folder, so a test writes folder / "notes.txt".
  std::string operator/(const std::string& name) const { return mPath + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps the bytes as given; a name may include subfolders, which must already
    // exist.
    std::ofstream(mPath + "/" + name, std::ios::binary) << bytes;
  }

  static std::string PathOf(const FSSpec& spec) {
    UInt8 path[kFSPathCapacity];
    // Returns an empty string when FSpMakePath fails, so a bad spec compares unequal to any real
    // path.
    return FSpMakePath(&spec, path, sizeof path) == noErr ? std::string(reinterpret_cast<char*>(path)) : "";
  }

 private:
  std::string mPath;
};
