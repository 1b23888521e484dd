// One row of a table view as its columns see it: the text, colour and number of each
// property (a four-character property ID). The table makes one per drawn row and
// deletes it through this interface afterwards.
#pragma once

#include <string>

#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/MacTypes.h"

class IRow {
 public:
  virtual ~IRow() = default;
  virtual std::string GetString(UInt32 inPropertyID) const = 0;
  virtual RGBColor GetColor(UInt32 inPropertyID) const = 0;
  virtual UInt64 GetUInt64(UInt32 inPropertyID) const = 0;
};
