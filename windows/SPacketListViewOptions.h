// The packet list's display options: the visible columns and their widths, flag marks
// and colours, row colouring, time display and address display. Stored whole as the
// 94-byte big-endian preferences block 'Disp' 1401.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/toolbox/MacTypes.h"

struct SPacketListViewOptions {
  static constexpr size_t kMaxColumns = 18;
  static constexpr size_t kStoredSize = 94;
  static constexpr ResType kResType = FOUR_CHAR_CODE("Disp");
  static constexpr short kResID = 1401;

  std::array<SInt16, kMaxColumns> columnWidth{};
  std::array<UInt32, 6> flagColor{};  // 0x00BBGGRR
  std::array<UInt16, 2> reserved{};
  std::array<UInt8, kMaxColumns> columnID{};
  std::array<char, 7> flagChar{};
  UInt8 colorMode = 0;
  UInt8 timeMode = 0;
  UInt8 timePrecision = 0;
  UInt8 showNames = 0;
  UInt8 preferLogical = 0;

  // The defaults of a fresh preferences file.
  void InitOptions();
  std::array<UInt8, kStoredSize> Encode() const;
  // A block shorter than 94 bytes leaves the fields it lacks as they were (call
  // InitOptions first to have the defaults there).
  void Decode(std::span<const UInt8> bytes);
  // The visible columns in display order (up to the first 0).
  size_t VisibleColumnCount() const;
};
