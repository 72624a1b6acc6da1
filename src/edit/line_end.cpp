#include "edit/line_end.hpp"

#include "syntax/lines.hpp"

namespace quarvel::edit {

std::string terminate(bool crlf, std::string_view text) {
  std::string out(lines::without_break(text));
  out += crlf ? "\r\n" : "\n";
  return out;
}

}  // namespace quarvel::edit
