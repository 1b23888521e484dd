// Unicode to Mac Roman for the compiler's string literals.
#pragma once

#include <cstddef>
#include <string_view>

namespace skelrez {

// The Mac Roman byte of a Unicode character, or -1 when it has none.
int MacRomanFromUnicode(char32_t c);

// Decodes one UTF-8 character at pos; answers its length in bytes, 0 when malformed.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& out);

}  // namespace skelrez
