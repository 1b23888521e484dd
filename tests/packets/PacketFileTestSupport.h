// Scratch files, packets and alert checks for the packet file tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packets/CPacket.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"
#include "tests/packets/TestTables.h"
#include "ui/UAlertUtilsTesting.h"

namespace pfile_test {

using Bytes = std::vector<UInt8>;

// A packet of n data bytes (byte i = tag + i) with the given timestamp.
struct OwnPacket {
  Bytes block;
  CPacket packet;
  // The block holds a 16-byte record followed by the n data bytes, and the packet is set as a view
  // of that block, so it points into this struct's own vector and is only usable while that vector
  // is neither moved nor resized.
  OwnPacket(UInt16 n, UInt8 tag = 0, UInt64 time = 0) : block(16 + n) {
    // The value wraps as a UInt8: with tag 250, byte 10 holds 4.
    for (UInt16 i = 0; i < n; ++i) block[16 + i] = UInt8(tag + i);
    auto* r = reinterpret_cast<QuibPacket7*>(block.data());
    r->fPacketLength = n;
    r->fTimeStamp = time;
    packet.SetPacket(0, 0, r, nullptr, false, 0, nullptr);
  }
};

inline std::string ListText(short list, short item) {
  Str255 s;
  GetIndString(s, list, item);
  // The Pascal string keeps its length in s[0] and the text from s + 1.
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

class ScratchFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Failing this assertion ends the test before any folder is made.
    ASSERT_TRUE(testtables::UseRealTables());
    std::string pattern = (std::filesystem::temp_directory_path() / "skelvar-pfile-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of pattern; it returns
    // null when no folder could be made.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  FSSpec Spec(const std::string& name) const {
    FSSpec spec{};
    const std::string path = Path(name);
    // The result of the conversion is not checked; on failure the spec stays zeroed.
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    return spec;
  }
  void Write(const std::string& name, const Bytes& bytes) const {
    // The stream is a temporary, so it is flushed and closed before Write returns.
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       std::streamsize(bytes.size()));
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg the file size; a missing file gives an empty vector, and the
    // later seek and read do nothing.
    Bytes bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
  }
  // Only the packet files in the folder: no temporary file is left behind.
  size_t FileCount() const {
    // Counts every entry one level deep, folders included.
    return size_t(std::distance(std::filesystem::directory_iterator(root_), {}));
  }

  std::string root_;
};

}  // namespace pfile_test
