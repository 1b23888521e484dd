/*
 * Bridges the Color Picker call to the host's chooser. The Pascal prompt becomes a UTF-8 title,
 * and each 16-bit channel is narrowed to one byte for the host colour. The chosen colour is
 * widened back, and a cancelled chooser leaves outColor untouched.
 */
#include "platform/hitoolbox/ColorPicker.h"

#include <string>
#include <vector>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/host/HostChoosers.h"

Boolean GetColor(Point, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor) {
  if (inColor == nullptr || outColor == nullptr) return false;
  std::string title;
  if (prompt != nullptr) {
    if (CFStringRef s = CFStringCreateWithPascalString(nullptr, prompt, kCFStringEncodingMacRoman)) {
      std::vector<char> buffer(size_t(CFStringGetLength(s)) * 4 + 1);
      if (CFStringGetCString(s, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8)) title = buffer.data();
      CFRelease(s);
    }
  }
  const host::HostColor initial = 0xFF000000u | (UInt32(inColor->red >> 8) << 16) |
                                  (UInt32(inColor->green >> 8) << 8) | UInt32(inColor->blue >> 8);
  host::HostColor chosen = 0;
  if (!host::RunColorChooser(initial, title, &chosen)) return false;
  // Multiplying by 0x101 copies the byte into both halves, so 0x80 becomes 0x8080 and 0xFF becomes
  // 0xFFFF.
  outColor->red = UInt16(((chosen >> 16) & 0xFF) * 0x101);
  outColor->green = UInt16(((chosen >> 8) & 0xFF) * 0x101);
  outColor->blue = UInt16((chosen & 0xFF) * 0x101);
  return true;
}
