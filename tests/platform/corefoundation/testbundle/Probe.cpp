// Prints the main bundle's folder and identifier, one per line; run from a bundle tree.
#include <cstdio>

#include "platform/corefoundation/CoreFoundation.h"

int main() {
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (bundle == nullptr) {
    return 1;
  }
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  UInt8 path[4096];
  char identifier[256];
  if (!CFURLGetFileSystemRepresentation(url, true, path, sizeof path) ||
      !CFStringGetCString(CFBundleGetIdentifier(bundle), identifier, sizeof identifier,
                          kCFStringEncodingUTF8)) {
    return 2;
  }
  CFRelease(url);
  std::printf("%s\n%s\n", reinterpret_cast<const char*>(path), identifier);
  return 0;
}
