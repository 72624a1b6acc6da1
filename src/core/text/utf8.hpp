#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quarvel::utf8 {

// Whether `text` is well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool valid(std::string_view text);

// The offset of the first character of `text` that is not well-formed (of its first byte); none
// when the whole text is.
std::optional<size_t> first_bad(std::string_view text);

// The length of `text` less a character cut short at its end (its first one to three bytes):
// text that arrives in pieces is checked in whole characters.
size_t whole_prefix(std::string_view text);

}  // namespace quarvel::utf8
