#pragma once

#include <string_view>

namespace quarvel::utf8 {

// Whether `text` is well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool valid(std::string_view text);

}  // namespace quarvel::utf8
