/*
 * Gets a media value's text from the name table, either its name or its prefixed text form, and
 * copies it into a std::string.
 */
#include "names/ui/USpecText.h"

#include <string>
#include <vector>

#include "names/CNameTable.h"
#include "packets/MediaSpec.h"

std::string USpecText::SpecToString(bool inUseNames, const CMediaSpec& inSpec, CNameTable& inNames,
                                    unsigned long* outColor) {
  std::vector<char> text(4096, '\0');
  if (inUseNames) {
    UInt32 color = 0;
    inNames.SpecToNameWithPrefix(inSpec, text.data(), outColor != nullptr ? &color : nullptr, nullptr, nullptr);
    if (outColor != nullptr) *outColor = color;
  } else {
    inNames.SpecToStringWithPrefix(inSpec, text.data());
    if (outColor != nullptr) *outColor = 0;
  }
  // Forces a terminator at the buffer's last byte, so the string constructor stops within the 4096
  // bytes.
  text.back() = '\0';
  return std::string(text.data());
}
