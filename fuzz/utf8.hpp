#pragma once

#include <cstddef>
#include <string_view>

#include "core/text/utf8.hpp"

namespace quarvel::fuzz {

// Whether offset `at` of a well-formed text starts a character (or is its end).
inline bool char_boundary(std::string_view text, size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace quarvel::fuzz
