#include "edit/title.hpp"

#include <algorithm>

#include "edit/line_end.hpp"
#include "syntax/segment.hpp"

namespace quarvel::edit {

bool has_title(const Cst& cst) {
  return cst.count(CardKind::Title) > 0;
}

size_t message_end(const Cst& cst) {
  if (cst.size() == 0 || cst.kind_at(0) != CardKind::Message) return 0;
  size_t pos = 0;
  while (pos < cst.size() &&
         (cst.kind_at(pos) == CardKind::Message || cst.kind_at(pos) == CardKind::Comment))
    ++pos;
  return pos;
}

AddedTitle add_title(Cst& cst, std::string_view line) {
  AddedTitle added;
  size_t pos = message_end(cst);
  if (pos > 0 && (pos == cst.size() || cst.kind_at(pos) != CardKind::Blank)) {
    added.last_message = cst.slot_at(pos - 1);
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
    return std::unexpected(EditError(ErrorCode::TitleBreak));
  Cst& cst = model.cst;
  if ((cst.size() == 0 || cst.kind_at(0) != CardKind::Message) && segment::opens_message(text))
    return std::unexpected(EditError(ErrorCode::TitleMessage));
  std::string line = terminate(cst.crlf(), text);
  // A deck has one title at most.
  std::optional<size_t> title = cst.last_of(CardKind::Title);
  if (!title) {
    add_title(cst, line);
    return {};
  }
  Card* card = cst.get_mut(cst.slot_at(*title));
  card->splice(0, card->text().size(), line);
  return {};
}

}  // namespace quarvel::edit
