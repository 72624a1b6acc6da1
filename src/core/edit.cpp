/*
 * Sets a deck's title line: an existing title card is rewritten in place, else a new one goes
 * after any leading message cards.
 */
#include "core/model.hpp"

namespace quarvel {

std::string Model::terminate(bool crlf, std::string_view text) {
  // Only one ending is dropped: "t\r\n" with crlf false becomes "t\n".
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
  }
  std::string out(text);
  out += crlf ? "\r\n" : "\n";
  return out;
}

void Model::set_title(std::string_view text) {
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
  // A blank card after the messages is skipped too; with no messages, pos stays 0.
  if (pos > 0 && pos < kinds.size() && kinds[pos] == CardKind::Blank) ++pos;
  cst.insert_at(pos, Card(line, CardKind::Title));
}

}  // namespace quarvel
