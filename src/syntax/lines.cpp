#include "syntax/lines.hpp"

namespace quarvel::lines {

bool is_blank(std::string_view line) {
  std::string_view c = content(line);
  return indent(c).offset == c.size();
}

bool is_comment_line(std::string_view line) {
  std::string_view c = content(line);
  Indent in = indent(c);
  if (in.offset == c.size() || in.column > 5) return false;
  if (c[in.offset] != 'c' && c[in.offset] != 'C') return false;
  return in.offset + 1 == c.size() || is_blank_byte(c[in.offset + 1]);
}

bool ends_with_continuation(std::string_view line) {
  std::string_view c = content(line);
  c = c.substr(0, c.find('$'));
  while (!c.empty() && is_blank_byte(c.back()))
    c.remove_suffix(1);
  return !c.empty() && c.back() == '&';
}

}  // namespace quarvel::lines
