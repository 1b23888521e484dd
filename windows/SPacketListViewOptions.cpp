/*
 * Fills the packet-list display options with defaults and converts them to and from a fixed
 * 94-byte block. Fields go in declaration order, with each multi-byte value written high byte
 * first. Decode starts from the current Encode output, so any bytes a short input lacks keep their
 * present values.
 */
#include "windows/SPacketListViewOptions.h"

#include <algorithm>

void SPacketListViewOptions::InitOptions() {
  *this = SPacketListViewOptions{};
  columnWidth = {59, 150, 150, 54, 112, 150, 336};
  flagColor = {0x000000, 0x0F01CB, 0x0229FD, 0x906000, 0x906000, 0x8F0390};
  // A zero id ends the visible columns, so these defaults show seven.
  columnID = {1, 2, 6, 11, 13, 16, 17};
  flagChar = {char(0xA5), 'C', 'F', 'R', 'O', 'T', 0};
  colorMode = 1;
  timeMode = 1;
  timePrecision = 1;
  showNames = 1;
  preferLogical = 1;
}

std::array<UInt8, SPacketListViewOptions::kStoredSize> SPacketListViewOptions::Encode() const {
  std::array<UInt8, kStoredSize> out{};
  size_t at = 0;
  auto put16 = [&](UInt16 v) {
    out[at++] = UInt8(v >> 8);
    out[at++] = UInt8(v);
  };
  auto put32 = [&](UInt32 v) {
    put16(UInt16(v >> 16));
    put16(UInt16(v));
  };
  // 36 bytes of widths, 24 of colours, 4 reserved, 18 ids, 7 chars and 5 mode bytes make exactly
  // 94; a width of 336 is written as 0x01 0x50.
  for (SInt16 w : columnWidth) put16(UInt16(w));
  for (UInt32 c : flagColor) put32(c);
  for (UInt16 r : reserved) put16(r);
  for (UInt8 id : columnID) out[at++] = id;
  for (char c : flagChar) out[at++] = UInt8(c);
  out[at++] = colorMode;
  out[at++] = timeMode;
  out[at++] = timePrecision;
  out[at++] = showNames;
  out[at++] = preferLogical;
  return out;
}

void SPacketListViewOptions::Decode(std::span<const UInt8> bytes) {
  std::array<UInt8, kStoredSize> full = Encode();
  // Input longer than 94 bytes is cut at 94; empty input leaves every field unchanged.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kStoredSize), full.begin());
  size_t at = 0;
  auto get16 = [&]() {
    const UInt16 v = UInt16((full[at] << 8) | full[at + 1]);
    at += 2;
    return v;
  };
  auto get32 = [&]() {
    const UInt32 hi = get16();
    return (hi << 16) | get16();
  };
  for (SInt16& w : columnWidth) w = SInt16(get16());
  for (UInt32& c : flagColor) c = get32();
  for (UInt16& r : reserved) r = get16();
  for (UInt8& id : columnID) id = full[at++];
  for (char& c : flagChar) c = char(full[at++]);
  colorMode = full[at++];
  timeMode = full[at++];
  timePrecision = full[at++];
  showNames = full[at++];
  preferLogical = full[at++];
}

// Counting stops at the first zero id, so any id after a zero is not counted.
size_t SPacketListViewOptions::VisibleColumnCount() const {
  size_t n = 0;
  while (n < kMaxColumns && columnID[n] != 0) ++n;
  return n;
}
