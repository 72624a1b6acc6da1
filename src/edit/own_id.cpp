#include "edit/own_id.hpp"

#include <charconv>
#include <stdexcept>
#include <string>

#include "edit/line_end.hpp"
#include "edit/text.hpp"
#include "edit/wrap.hpp"

namespace quarvel::edit {

std::optional<EditError> id_problem(int64_t id) {
  if (id > 0) return std::nullopt;
  return EditError(ErrorCode::BadId, {std::to_string(id)});
}

std::optional<std::string_view> sign_prefix(std::string_view token) {
  std::string_view prefix =
      token.starts_with('+') || token.starts_with('-') ? token.substr(0, 1) : token.substr(0, 0);
  std::string_view rest = token.substr(prefix.size());
  int64_t value = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (rest.empty() || error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return prefix;
}

void write_id(Model& model, IdKind kind, uint32_t slot, size_t token, std::string_view prefix,
              std::optional<int64_t> old, int64_t id) {
  Card* card = model.card_mut(slot);
  if (!card) throw std::logic_error("an id written into a removed card");
  const Token& t = card->tokens()[token];
  EditedLines lines = edited_lines(card->text(), t.start, t.end());
  write_number(*card, token, std::string(prefix) + std::to_string(id));
  keep_within(*card, lines, line_end(model.cst()));
  // A number written negative is no id of the card's: the deck never indexed it, nor does this.
  if (prefix == "-") return;
  model.rekey(slot, old ? std::optional(model::IdRecord{kind, *old}) : std::nullopt);
}

}  // namespace quarvel::edit
