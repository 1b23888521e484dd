/*
 * Bridges to the toolbox's Unicode-to-Mac Roman mapping and decodes UTF-8 strictly, rejecting bad
 * lead bytes, truncated sequences, non-continuation bytes, overlong forms, surrogates and values
 * past U+10FFFF.
 */
#include "tools/skelrez/MacRoman.h"

#include "platform/toolbox/TextUtils.h"

namespace skelrez {

int MacRomanFromUnicode(char32_t c) { return UnicodeToMacRoman(c); }

std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  std::size_t length;
  char32_t c;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  // The lead byte fixes the length and its payload bits: 110xxxxx gives 2 bytes, 1110xxxx 3,
  // 11110xxx 4; a continuation byte or one of 0xF8 and up returns 0.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    c = b0 & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      return 0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates are not text.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // For example E0 80 80 builds 0, below kMin[3] = 0x800, so it is rejected as overlong.
  if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  out = c;
  return length;
}

}  // namespace skelrez
