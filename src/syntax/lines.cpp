/*
 * Tests whether a line's content, cut at any `$` and trailing blanks, ends in `&`.
 */
#include "syntax/lines.hpp"

namespace quarvel::lines {

bool ends_with_continuation(std::string_view line) {
  std::string_view c = content(line);
  // With no `$`, find gives npos and the whole content stays.
  c = c.substr(0, c.find('$'));
  while (!c.empty() && is_blank_byte(c.back()))
    c.remove_suffix(1);
  return !c.empty() && c.back() == '&';
}

}  // namespace quarvel::lines
