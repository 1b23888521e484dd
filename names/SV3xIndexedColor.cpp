// The legacy palette on its own, so that a program whose filters library brings the same
// function links only one of the two.
#include "names/CNameSubTable.h"

namespace {
constexpr UInt32 kPalette[24] = {
    0x00000000, 0x00000055, 0x00003F55, 0x00005F2A, 0x00007F00, 0x00557F00, 0x00551F2A, 0x0055002A,
    0x00550055, 0x00003F7F, 0x00009F7F, 0x00009F00, 0x00559F00, 0x00808000, 0x00800000, 0x00800080,
    0x0055007F, 0x00007FD4, 0x0000BF00, 0x00AABF00, 0x00AA7F00, 0x00AA0055, 0x00AA00D4, 0x000000D4,
};
}  // namespace

UInt32 GetSV3xIndexedColor(UInt8 index) { return kPalette[index % 24]; }
