#include "edit/line_end.hpp"

#include <optional>

#include "core/model/change.hpp"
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
  // The last line of content so far; whether it ends in `&` is asked only of a line that a
  // card's opening follows, as a long line costs a scan to its end.
  std::optional<std::string_view> open;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = lines::line_end(text, pos);
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    lines::Shape shape = lines::shape(line);
    if (shape == lines::Shape::Comment || shape == lines::Shape::Blank) continue;
    if (open && shape == lines::Shape::Opening && !lines::ends_with_continuation(*open))
      return true;
    open = line;
  }
  return false;
}

std::string_view missing_break(const Cst& cst, const Card& card) {
  if (card.text().ends_with('\n')) return {};
  // A lone CR already starts the break.
  return card.text().ends_with('\r') || !cst.crlf() ? "\n" : "\r\n";
}

void end_with_break(Model::Change& change, uint32_t slot) {
  const Card* card = change.cst().get(slot);
  std::string_view end = card ? missing_break(change.cst(), *card) : std::string_view();
  if (!end.empty()) change.splice(slot, card->text().size(), card->text().size(), end);
}

void end_with_break(Model& model, uint32_t slot) {
  Model::Change change(model);
  end_with_break(change, slot);
  change.commit();
}

}  // namespace quarvel::edit
