// Resource files (the preferences file and the application's resources): any bytes must
// be decoded or refused with an error, and what is decoded must encode to a file that
// decodes to the same resources.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/resources/format/ResourceFileFormat.h"

namespace {

bool Same(const ResourceFileFormat::Image& a, const ResourceFileFormat::Image& b) {
  if (a.fileAttributes != b.fileAttributes || a.entries.size() != b.entries.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const auto& x = a.entries[i];
    const auto& y = b.entries[i];
    if (x.type != y.type || x.id != y.id || x.name != y.name || x.attributes != y.attributes ||
        x.data != y.data) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceFileFormat::Image image;
  std::string why;
  if (ResourceFileFormat::Decode(data, size, image, &why) != noErr) {
    return 0;
  }
  const std::vector<UInt8> encoded = ResourceFileFormat::Encode(image);
  ResourceFileFormat::Image again;
  if (ResourceFileFormat::Decode(encoded.data(), encoded.size(), again, &why) != noErr ||
      !Same(image, again)) {
    std::abort();  // what was read cannot be written back
  }
  return 0;
}
