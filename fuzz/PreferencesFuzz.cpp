// The preferences' two stream forms: the key table of the preferences file (records of
// key, NUL, u32 size, bytes) and the preferences tree (sections with sub-sections and
// entries). Any bytes must be read as far as they are whole, and what was read must write
// out to a stream that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CPrefsFile.h"
#include "app/CPrefsTree.h"
#include "foundation/ByteStream.h"

namespace {

struct Record {
  std::string key;
  std::vector<UInt8> value;
  bool operator==(const Record&) const = default;
};

// As the store loads its table: records until the end or the first damaged one.
std::vector<Record> ReadTable(CByteStream& stream) {
  std::vector<Record> records;
  while (!stream.AtEnd()) {
    try {
      CPrefItem item(stream);
      unsigned long size = 0;
      const auto* bytes = static_cast<const UInt8*>(item.GetValue(size));
      records.push_back({static_cast<const char*>(item.GetKey()),
                         std::vector<UInt8>(bytes, bytes + (bytes != nullptr ? size : 0))});
    } catch (...) {
      break;
    }
  }
  return records;
}

void KeyTable(const uint8_t* data, size_t size) {
  CByteStream input(const_cast<uint8_t*>(data), UInt32(size), false);
  const std::vector<Record> records = ReadTable(input);
  CByteStream output;
  for (const Record& r : records) {
    CPrefItem item(r.key.c_str());
    if (!item.SetValue(r.value.data(), r.value.size())) return;
    item.WriteToStream(output);
  }
  output.SetMarker(0, kMarkerFromStart);
  if (ReadTable(output) != records) std::abort();
}

std::vector<UInt8> Written(CPrefsTree& tree) {
  CByteStream stream;
  tree.WriteToStream(stream);
  const auto* bytes = static_cast<const UInt8*>(stream.GetData());
  return std::vector<UInt8>(bytes, bytes + (bytes != nullptr ? stream.GetLength() : 0));
}

void Tree(const uint8_t* data, size_t size) {
  CByteStream input(const_cast<uint8_t*>(data), UInt32(size), false);
  CPrefsTree tree;
  tree.BuildFromStream(input);
  std::vector<UInt8> once = Written(tree);
  CByteStream again(once.data(), UInt32(once.size()), false);
  CPrefsTree second;
  second.BuildFromStream(again);
  if (Written(second) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    KeyTable(data + 1, size - 1);
  } else {
    Tree(data + 1, size - 1);
  }
  return 0;
}
