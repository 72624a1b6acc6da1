#pragma once

#include <cstddef>
#include <string_view>

namespace quarvel::white_space {

// Unicode White_Space in UTF-8 text: names looked up, and the keys, values and comments of
// edits, are trimmed of it; a READ card's file name and a parameter's name end at it.

// The length of the white-space character at the start of `s`; 0 when there is none. Bytes
// that are no valid UTF-8 are no white space.
size_t at_start(std::string_view s);

// `s` without the white space at both ends.
std::string_view trim(std::string_view s);

}  // namespace quarvel::white_space
