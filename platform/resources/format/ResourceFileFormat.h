// Reader and writer of the binary resource file format (see FORMAT.md). Depends on
// nothing but the base types, so that build tools can compile it in directly.
#pragma once

#include "platform/toolbox/MacTypes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ResourceFileFormat {

constexpr UInt32 kMagic = 0x534B5246;  // 'SKRF'
constexpr UInt16 kVersion = 1;
constexpr std::size_t kHeaderSize = 32;
// Attribute bits kept in the file.
constexpr UInt8 kStoredResAttrs = 0xFD;        // all but resChanged
constexpr UInt16 kStoredFileAttrs = 0xFFDF;    // all but mapChanged

struct Entry {
  ResType type = 0;
  SInt16 id = 0;
  std::string name;  // Mac Roman bytes, at most 255
  UInt8 attributes = 0;
  std::vector<UInt8> data;
};

struct Image {
  UInt16 fileAttributes = 0;
  // Grouped by type in the order the file lists them.
  std::vector<Entry> entries;
};

// Decodes a whole file. Answers noErr, eofErr (empty or truncated) or mapReadErr
// (not this format, or a damaged map); `why` receives a description of the fault.
OSErr Decode(const UInt8* bytes, std::size_t size, Image& out, std::string* why = nullptr);

// Encodes an image; entries of one type are written together, types in the order
// they first appear. Names longer than 255 bytes are cut. The caller keeps type and ID
// pairs unique.
std::vector<UInt8> Encode(const Image& image);

}  // namespace ResourceFileFormat
