/*
 * Finds or makes the deck's one title card. `message_end` finds where a leading message block
 * ends, and `add_title` inserts a title there, closing the block with a blank line when needed.
 * `set_title` checks the text, then in one `Model::Change` either overwrites the existing title
 * card or calls `add_title`, and commits it.
 */
#include "edit/title.hpp"

#include <algorithm>

#include "core/model/change.hpp"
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

void add_title(Model::Change& change, std::string_view line) {
  const Cst& cst = change.cst();
  size_t pos = message_end(cst);
  // The block must be closed by a blank card: e.g. [Message, Comment, Cell] gives pos 2, a break
  // on card 1, a blank at 2, then the title at 3.
  if (pos > 0 && (pos == cst.size() || cst.kind_at(pos) != CardKind::Blank)) {
    end_with_break(change, cst.slot_at(pos - 1));
    change.insert(pos, Card(line_end(cst), CardKind::Blank));
  }
  // The blank line may end the text without a line break.
  if (pos > 0) end_with_break(change, cst.slot_at(pos++));
  change.insert(pos, Card(line, CardKind::Title));
}

std::expected<void, EditError> set_title(Model& model, std::string_view text) {
  // One trailing break is allowed: "A\n" passes and "A\nB" is refused.
  std::string_view line_of_text = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  if (line_of_text.find('\n') != std::string_view::npos)
    return std::unexpected(EditError(ErrorCode::TitleBreak));
  const Cst& cst = model.cst();
  // With no leading message, the title would stand first, where such text would read as a message.
  if ((cst.size() == 0 || cst.kind_at(0) != CardKind::Message) && segment::opens_message(text))
    return std::unexpected(EditError(ErrorCode::TitleMessage));
  std::string line = terminate(cst.crlf(), text);
  // A deck has one title at most.
  std::optional<size_t> title = cst.last_of(CardKind::Title);
  Model::Change change(model);
  if (!title) {
    add_title(change, line);
  } else {
    uint32_t slot = cst.slot_at(*title);
    // Replaces the card's whole text, from byte 0 to its end.
    change.splice(slot, 0, change.card(slot).text().size(), line);
  }
  change.commit();
  return {};
}

}  // namespace quarvel::edit
