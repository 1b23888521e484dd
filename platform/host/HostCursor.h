// The mouse cursor, one for the whole application.
#pragma once

#include <cstdint>

namespace host {

enum class HostCursorShape { Arrow, IBeam, Cross, Plus, Watch, PointingHand, OpenHand, ClosedHand, ResizeLeftRight, ResizeUpDown, NotAllowed };

void SetCursorShape(HostCursorShape shape);
// A 16 × 16 black-and-white cursor: a pixel is drawn where its mask bit is set, black
// where its data bit is set too and white otherwise. Row r is data[r], bit 15 = column 0.
void SetCursorBitmap(const std::uint16_t data[16], const std::uint16_t mask[16], int hotX, int hotY);
// A cursor from a 32-bit image (0xAARRGGBB, width × height, row after row).
void SetCursorImage(const std::uint32_t* argb, int width, int height, int hotX, int hotY);
void HideCursor();
void ShowCursor();

}  // namespace host
