// The text of a media value as the windows show it: its name from the name table or its
// prefixed text form.
#pragma once

#include <string>

class CMediaSpec;
class CNameTable;

class USpecText {
 public:
  // The name (or prefixed text form) of the media value when inUseNames, else its
  // prefixed text form. outColor, when given, gets the name's colour (0 without a name).
  static std::string SpecToString(bool inUseNames, const CMediaSpec& inSpec, CNameTable& inNames,
                                  unsigned long* outColor);
};
