// A scratch folder per test and small helpers for File Manager tests.
#pragma once

#include "platform/files/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace files_test {

// A Pascal string that lives as long as the object.
struct PStr {
  // A length byte followed by up to 255 characters; no terminator is written.
  Str255 bytes;
  explicit PStr(const std::string& s) {
    bytes[0] = static_cast<unsigned char>(s.size());
    std::memcpy(bytes + 1, s.data(), s.size());
  }
  // Lets a PStr be passed where a Pascal string pointer is wanted. The pointer stays valid only
  // while the PStr lives, and a temporary lives until the end of the full expression.
  operator const unsigned char*() const { return bytes; }
};

// p must point at a length byte followed by that many bytes.
inline std::string FromPascal(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

inline std::string PathOf(const FSSpec& spec) {
  UInt8 buffer[kFSPathCapacity];
  if (FSpMakePath(&spec, buffer, sizeof buffer) != noErr) return "<none>";
  return reinterpret_cast<const char*>(buffer);
}

inline std::string PathOf(const FSRef& ref) {
  UInt8 buffer[kFSPathCapacity];
  if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr) return "<none>";
  return reinterpret_cast<const char*>(buffer);
}

// For a missing item in an existing folder this returns fnfErr with the spec still filled, which
// the tests rely on.
inline OSErr SpecFor(const std::string& path, FSSpec* spec) {
  return FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), spec, nullptr);
}

// The spec gives the parent ID and name, and an index-0 query then writes the folder's own ID into
// ioDrDirID, replacing the parent ID put there as input. Failures are recorded with EXPECT, and
// whatever ioDrDirID holds is returned anyway.
inline SInt32 FolderID(const std::string& path) {
  FSSpec spec;
  EXPECT_EQ(SpecFor(path, &spec), noErr) << path;
  CInfoPBRec pb{};
  Str255 name;
  std::memcpy(name, spec.name, spec.name[0] + 1);
  pb.dirInfo.ioNamePtr = name;
  pb.dirInfo.ioVRefNum = spec.vRefNum;
  pb.dirInfo.ioDrDirID = spec.parID;
  pb.dirInfo.ioFDirIndex = 0;
  EXPECT_EQ(PBGetCatInfoSync(&pb), noErr) << path;
  return pb.dirInfo.ioDrDirID;
}

inline void WriteFile(const std::string& path, const std::string& contents) {
  // Binary mode writes the bytes unchanged. The file closes when out leaves scope, and write
  // errors are not checked.
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "skelvar-files-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the writable pattern.data() ends up holding the made
    // folder's path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::filesystem::remove_all(root_, ec);
  }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  std::string root_;
};

}  // namespace files_test
