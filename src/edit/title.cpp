#include "edit/title.hpp"

#include <algorithm>

#include "core/model/card_edit.hpp"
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

void add_title(Guard& guard, std::string_view line) {
  const Cst& cst = guard.model().cst();
  size_t pos = message_end(cst);
  if (pos > 0 && (pos == cst.size() || cst.kind_at(pos) != CardKind::Blank)) {
    guard.end_with_break(cst.slot_at(pos - 1));
    guard.insert(pos, Card(line_end(cst), CardKind::Blank));
  }
  // The blank line may end the text without a line break.
  if (pos > 0) guard.end_with_break(cst.slot_at(pos++));
  guard.insert(pos, Card(line, CardKind::Title));
}

std::expected<void, EditError> set_title(Model& model, std::string_view text) {
  std::string_view line_of_text = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  if (line_of_text.find('\n') != std::string_view::npos)
    return std::unexpected(EditError(ErrorCode::TitleBreak));
  const Cst& cst = model.cst();
  if ((cst.size() == 0 || cst.kind_at(0) != CardKind::Message) && segment::opens_message(text))
    return std::unexpected(EditError(ErrorCode::TitleMessage));
  std::string line = terminate(cst.crlf(), text);
  // A deck has one title at most.
  std::optional<size_t> title = cst.last_of(CardKind::Title);
  if (!title) {
    Guard guard(model);
    add_title(guard, line);
    guard.commit();
    return {};
  }
  CardEdit card = model.edit(cst.slot_at(*title));
  card->splice(0, card->text().size(), line);
  return {};
}

}  // namespace quarvel::edit
