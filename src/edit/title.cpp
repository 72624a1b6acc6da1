#include "edit/title.hpp"

#include <algorithm>

#include "edit/line_end.hpp"
#include "syntax/segment.hpp"

namespace quarvel::edit {

bool has_title(const Cst& cst) {
  std::span<const CardKind> kinds = cst.kinds();
  return std::find(kinds.begin(), kinds.end(), CardKind::Title) != kinds.end();
}

size_t message_end(std::span<const CardKind> kinds) {
  if (kinds.empty() || kinds.front() != CardKind::Message) return 0;
  size_t pos = 0;
  while (pos < kinds.size() && (kinds[pos] == CardKind::Message || kinds[pos] == CardKind::Comment))
    ++pos;
  return pos;
}

AddedTitle add_title(Cst& cst, std::string_view line) {
  AddedTitle added;
  std::span<const CardKind> kinds = cst.kinds();
  size_t pos = message_end(kinds);
  if (pos > 0 && (pos == kinds.size() || kinds[pos] != CardKind::Blank)) {
    added.last_message = cst.order()[pos - 1];
    added.break_added = end_with_break(cst, added.last_message);
    cst.insert_at(pos, Card(line_end(cst), CardKind::Blank));
    added.blank = true;
  }
  if (pos > 0) ++pos;
  cst.insert_at(pos, Card(line, CardKind::Title));
  added.position = pos;
  return added;
}

void take_title_back(Cst& cst, const AddedTitle& added) {
  cst.remove_at(added.position);
  if (added.blank) cst.remove_at(added.position - 1);
  unbreak(cst, added.last_message, added.break_added);
}

std::expected<void, EditError> set_title(Model& model, std::string_view text) {
  std::string_view line_of_text = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  if (line_of_text.find('\n') != std::string_view::npos)
    return std::unexpected(EditError::invalid("a title is one line: the value holds a line break"));
  Cst& cst = model.cst;
  std::span<const CardKind> kinds = cst.kinds();
  if ((kinds.empty() || kinds.front() != CardKind::Message) && segment::opens_message(text))
    return std::unexpected(EditError::invalid(
        "a title that starts with `message:` would read back as a message block"));
  std::string line = terminate(cst.crlf(), text);
  auto title = std::find(kinds.begin(), kinds.end(), CardKind::Title);
  if (title == kinds.end()) {
    add_title(cst, line);
    return {};
  }
  Card* card = cst.get_mut(cst.order()[static_cast<size_t>(title - kinds.begin())]);
  card->splice(0, card->text().size(), line);
  return {};
}

}  // namespace quarvel::edit
