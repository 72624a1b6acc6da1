#include "core/quote.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "core/quote_table.hpp"

namespace quarvel {
namespace {

bool is_escaped(char32_t c) {
  // Finds the first range whose last is at or above c; c lies in that range only if its first is
  // at or below c. This needs the table sorted with disjoint ranges.
  auto range = std::ranges::lower_bound(escaped_code_points, c, {}, &CodeRange::last);
  return range != escaped_code_points.end() && range->first <= c;
}

// Decodes the code point at `at` and moves `at` past it.
char32_t next_code_point(std::string_view s, size_t& at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(at);
  // The length comes from the lead byte's high bits; a continuation byte, or a byte of 0xf8 and
  // up, gives 0.
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xe  ? 3
                  : (lead >> 3) == 0x1e ? 4
                                        : 0;
  if (length == 0 || at + length > s.size()) throw std::invalid_argument("text is not valid UTF-8");
  char32_t c = length == 1 ? lead : lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) throw std::invalid_argument("text is not valid UTF-8");
    c = (c << 6) | (byte(at + i) & 0x3f);
  }
  // Rejects overlong forms: C0 80 decodes to 0 with length 2, which is below 0x80. Also rejects
  // values above 0x10ffff and surrogates.
  static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < shortest[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
    throw std::invalid_argument("text is not valid UTF-8");
  }
  at += length;
  return c;
}

}  // namespace

std::string quoted_form(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  for (size_t at = 0; at < utf8.size();) {
    size_t start = at;
    char32_t c = next_code_point(utf8, at);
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
          // Lowercase hex without leading zeros; the largest allowed code point needs six digits,
          // so eight bytes suffice.
          auto end = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(c), 16).ptr;
          out += "\\u{";
          out.append(hex, end);
          out += '}';
        } else {
          out.append(utf8.substr(start, at - start));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace quarvel
