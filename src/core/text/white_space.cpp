#include "core/text/white_space.hpp"

#include <cstdint>

#include "core/text/ascii.hpp"

namespace quarvel::white_space {

namespace {

// Whether the bytes are exactly one white-space character beyond ASCII.
bool wide_space(std::string_view c) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(c[i]); };
  if (c.size() == 2) return byte(0) == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0);
  if (c.size() != 3 || (byte(0) & 0xF0) != 0xE0 || (byte(1) & 0xC0) != 0x80 ||
      (byte(2) & 0xC0) != 0x80)
    return false;
  uint32_t code = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
  return code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
         code == 0x202F || code == 0x205F || code == 0x3000;
}

// The length of the white-space character at the end of `s`; 0 when there is none.
size_t at_end(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii::is_space(s.back())) return 1;
  for (size_t len : {size_t{2}, size_t{3}})
    if (s.size() >= len && wide_space(s.substr(s.size() - len))) return len;
  return 0;
}

}  // namespace

size_t at_start(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii::is_space(s[0])) return 1;
  for (size_t len : {size_t{2}, size_t{3}})
    if (s.size() >= len && wide_space(s.substr(0, len))) return len;
  return 0;
}

std::string_view trim(std::string_view s) {
  while (size_t n = at_start(s))
    s.remove_prefix(n);
  while (size_t n = at_end(s))
    s.remove_suffix(n);
  return s;
}

}  // namespace quarvel::white_space
