#include "edit/line_end.hpp"

#include "syntax/lines.hpp"

namespace quarvel::edit {

std::string terminate(bool crlf, std::string_view text) {
  std::string out(lines::without_break(text));
  out += crlf ? "\r\n" : "\n";
  return out;
}

bool holds_blank_line(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t end = lines::line_end(text, pos);
    if (lines::is_blank(text.substr(pos, end - pos))) return true;
    pos = end;
  }
  return false;
}

bool holds_second_card(std::string_view text) {
  bool open = false, continued = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = lines::line_end(text, pos);
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    lines::Shape shape = lines::shape(line);
    if (shape == lines::Shape::Comment || shape == lines::Shape::Blank) continue;
    if (open && !continued && shape == lines::Shape::Opening) return true;
    open = true;
    continued = lines::ends_with_continuation(line);
  }
  return false;
}

size_t end_with_break(Cst& cst, uint32_t slot) {
  Card* card = cst.get_mut(slot);
  if (!card || card->text().ends_with('\n')) return 0;
  // A lone CR already starts the break.
  std::string_view end = card->text().ends_with('\r') || !cst.crlf() ? "\n" : "\r\n";
  card->splice(card->text().size(), card->text().size(), end);
  return end.size();
}

void unbreak(Cst& cst, uint32_t slot, size_t added) {
  Card* card = cst.get_mut(slot);
  if (!card || added == 0) return;
  size_t size = card->text().size();
  card->splice(size - added, size, {});
}

}  // namespace quarvel::edit
