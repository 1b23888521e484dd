// The value cell of a value filter node: a value of 1, 2 or 4 bytes held in the cell's
// leading bytes, most significant first, in memory as in every stored form.
#pragma once

#include "platform/toolbox/MacTypes.h"

struct OVMValue {
  UInt8 fBytes[4];

  // The leading size bytes as a number; sizes other than 2 and 4 read the first byte.
  UInt32 Get(UInt16 size) const {
    switch (size) {
      case 2:
        return (UInt32(fBytes[0]) << 8) | fBytes[1];
      case 4:
        return (UInt32(fBytes[0]) << 24) | (UInt32(fBytes[1]) << 16) | (UInt32(fBytes[2]) << 8) |
               fBytes[3];
      default:
        return fBytes[0];
    }
  }
  // Stores the value in the leading size bytes and leaves the others as they are.
  void Set(UInt16 size, UInt32 value) {
    switch (size) {
      case 2:
        fBytes[0] = UInt8(value >> 8);
        fBytes[1] = UInt8(value);
        break;
      case 4:
        fBytes[0] = UInt8(value >> 24);
        fBytes[1] = UInt8(value >> 16);
        fBytes[2] = UInt8(value >> 8);
        fBytes[3] = UInt8(value);
        break;
      default:
        fBytes[0] = UInt8(value);
        break;
    }
  }
  // A cell whose remaining bytes are fill.
  static OVMValue Make(UInt16 size, UInt32 value, UInt8 fill = 0) {
    OVMValue cell{{fill, fill, fill, fill}};
    cell.Set(size, value);
    return cell;
  }
};
static_assert(sizeof(OVMValue) == 4);
