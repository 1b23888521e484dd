// The name service as the statistics engine uses it. The name table implements it.
#pragma once

#include "platform/toolbox/MacTypes.h"

class CMediaSpec;

class IStatNameTable {
 public:
  // Writes into name (Mac Roman, NUL-terminated; the caller passes a cleared buffer of
  // kNameBufferSize bytes) the table's name of the media value, or, when it has none, the media value's
  // text form behind its type's prefix. The outputs may be null. True only when a name
  // was found.
  virtual bool SpecToNameWithPrefix(const CMediaSpec& spec, char* name, UInt32* color,
                                    UInt8* nodeType, UInt8* resolveType) = 0;

  static constexpr UInt32 kNameBufferSize = 4096;

 protected:
  ~IStatNameTable() = default;
};
