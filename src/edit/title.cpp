#include "edit/title.hpp"

#include <algorithm>

#include "edit/line_end.hpp"

namespace quarvel::edit {

bool has_title(const Cst& cst) {
  return cst.count(CardKind::Title) > 0;
}

AddedTitle add_title(Cst& cst, std::string_view line) {
  AddedTitle added;
  size_t pos = 0;
  while (pos < cst.size() && cst.kind_at(pos) == CardKind::Message)
    ++pos;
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

void set_title(Model& model, std::string_view text) {
  Cst& cst = model.cst;
  std::string line = terminate(cst.crlf(), text);
  // A deck has one title at most.
  std::optional<size_t> title = cst.last_of(CardKind::Title);
  if (!title) {
    add_title(cst, line);
    return;
  }
  Card* card = cst.get_mut(cst.slot_at(*title));
  card->splice(0, card->text().size(), line);
}

}  // namespace quarvel::edit
