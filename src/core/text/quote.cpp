#include "core/text/quote.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "core/text/quote_table.hpp"
#include "core/text/utf8.hpp"

namespace quarvel {
namespace {

bool is_escaped(char32_t c) {
  // The first range whose `last` is not below c. c is escaped only if that range also starts at or
  // below it, so the table must be ascending and disjoint.
  auto range = std::ranges::lower_bound(escaped_code_points, c, {}, &CodeRange::last);
  return range != escaped_code_points.end() && range->first <= c;
}

// Decodes the code point at `at` of well-formed UTF-8 and moves `at` past it.
char32_t next_code_point(std::string_view s, size_t& at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(at);
  // The lead byte gives the length, and `0x7f >> length` masks off its length bits. For "é" (C3
  // A9): 0xC3 & 0x1F = 3, and (3 << 6) | 0x29 = 0xE9.
  size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i)
    c = (c << 6) | (byte(at + i) & 0x3f);
  at += length;
  return c;
}

}  // namespace

std::string quoted_form(std::string_view text) {
  if (!utf8::valid(text)) throw std::invalid_argument("text is not valid UTF-8");
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t at = 0; at < text.size();) {
    size_t start = at;
    char32_t c = next_code_point(text, at);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (is_escaped(c)) {
          char hex[8];
          // Lowercase hex without leading zeros. A code point takes at most 6 hex digits, so the
          // 8-byte buffer holds any of them.
          auto end = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(c), 16).ptr;
          out += "\\u{";
          out.append(hex, end);
          out += '}';
        } else {
          out.append(text.substr(start, at - start));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace quarvel
