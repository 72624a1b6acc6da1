#include "edit/title.hpp"

#include "edit/line_end.hpp"

namespace quarvel::edit {

namespace {

// Ends the message block whose last card stands at `last` with a line break and a blank line:
// a message block runs up to the first blank line, and would take in what follows it.
void close_message(Cst& cst, size_t last) {
  end_with_break(cst, cst.order()[last]);
  cst.insert_at(last + 1, Card(cst.crlf() ? "\r\n" : "\n", CardKind::Blank));
}

}  // namespace

void set_title(Model& model, std::string_view text) {
  Cst& cst = model.cst;
  std::string line = terminate(cst.crlf(), text);
  std::span<const CardKind> kinds = cst.kinds();
  for (size_t pos = 0; pos < kinds.size(); ++pos) {
    Card* card = kinds[pos] == CardKind::Title ? cst.get_mut(cst.order()[pos]) : nullptr;
    if (card) {
      card->splice(0, card->text().size(), line);
      return;
    }
  }
  size_t pos = 0;
  while (pos < kinds.size() && kinds[pos] == CardKind::Message)
    ++pos;
  if (pos > 0 && (pos == kinds.size() || kinds[pos] != CardKind::Blank))
    close_message(cst, pos - 1);
  if (pos > 0) ++pos;
  cst.insert_at(pos, Card(line, CardKind::Title));
}

}  // namespace quarvel::edit
