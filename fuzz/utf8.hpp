#pragma once

#include <cstddef>
#include <string_view>

namespace quarvel::fuzz {

// Whether `text` is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
inline bool valid_utf8(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    unsigned char b = byte(i);
    size_t n = b < 0x80                ? 0
               : b >= 0xC2 && b < 0xE0 ? 1
               : b >= 0xE0 && b < 0xF0 ? 2
               : b >= 0xF0 && b < 0xF5 ? 3
                                       : 4;
    if (n == 4 || text.size() - i <= n) return false;  // not a lead byte, or cut short
    unsigned char lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    if (n > 0 && (byte(i + 1) < lo || byte(i + 1) > hi)) return false;
    for (size_t k = 2; k <= n; ++k)
      if ((byte(i + k) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Whether offset `at` of a well-formed text starts a character (or is its end).
inline bool char_boundary(std::string_view text, size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace quarvel::fuzz
