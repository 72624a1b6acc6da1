#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// The text between double quotes, as reprs and messages show names and texts: `"` and `\` get
// a backslash, tab, CR, LF and NUL read `\t`, `\r`, `\n`, `\0`, and every other character that
// would not show as itself (controls, format characters, separators other than the ASCII
// space, private-use, unassigned and surrogate code points, combining marks) reads `\u{hex}`.
// `text` must be valid UTF-8; std::invalid_argument otherwise.
std::string quoted_form(std::string_view text);

}  // namespace quarvel
