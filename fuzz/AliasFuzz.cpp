// Alias records as stored in preferences and documents: any bytes must be refused or
// read, named and resolved (relative to a file of a scratch folder) without reaching
// outside the record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/Files.h"
#include "platform/toolbox/MacMemory.h"

namespace {

char gFolder[] = "/tmp/skelvar-fuzz-alias-XXXXXX";

void RemoveFolder() { ::rmdir(gFolder); }

// A document in an empty scratch folder (removed at exit) that aliases are resolved from.
const FSSpec& FromFile() {
  static FSSpec spec = [] {
    FSSpec made{};
    char* folder = gFolder;
    if (::mkdtemp(folder) != nullptr) {
      std::atexit(&RemoveFolder);
      const std::string path = std::string(folder) + "/document";
      FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &made, nullptr);
    }
    return made;
  }();
  return spec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Handle h = NewHandle(Size(size));
  if (h == nullptr) return 0;
  if (size > 0) std::memcpy(*h, data, size);
  AliasHandle alias = reinterpret_cast<AliasHandle>(h);
  Str63 name;
  for (AliasInfoType index = asiZoneName; index <= 4; ++index) {
    if (GetAliasInfo(alias, index, name) == noErr && name[0] > 63) std::abort();
  }
  FSSpec target{};
  Boolean changed = false;
  ResolveAlias(&FromFile(), alias, &target, &changed);
  ResolveAlias(nullptr, alias, &target, &changed);
  DisposeHandle(h);
  return 0;
}
