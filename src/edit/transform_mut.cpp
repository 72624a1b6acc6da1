/*
 * Edits the transform card in `slot`. `set_values` checks the values and finds the card's "tr"
 * head before opening a change, so a refusal leaves the model untouched. It then rewrites the
 * number tokens in place or writes the values as one run. `add_transform` adds the card through
 * `add_headed_card` and returns a `TransformMut` bound to the new slot.
 */
#include "edit/transform_mut.hpp"

#include <algorithm>
#include <vector>

#include "core/model/change.hpp"
#include "core/text/scan.hpp"
#include "edit/cards.hpp"
#include "edit/fmt_num.hpp"
#include "edit/headed.hpp"
#include "edit/slot.hpp"
#include "edit/text.hpp"

namespace quarvel::edit {

std::expected<void, EditError> TransformMut::set_values(std::span<const double> values) {
  if (std::optional<EditError> problem = unwritable(values)) return std::unexpected(*problem);
  auto head = headed_at(*model, slot, "tr");
  if (!head) return std::unexpected(head.error());
  const Card& card = *model->cst().get(slot);
  Tokens tokens = card.tokens();
  std::vector<uint32_t> words = value_tokens(card, head->body_start);
  // A word counts as plain only when it is a Number token whose text also parses as a float.
  bool plain = std::all_of(words.begin(), words.end(), [&](uint32_t i) {
    return tokens[i].kind == TokenKind::Number && scan::parse_float(card.token_text(i));
  });
  return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
    // For example, three plain numbers and three values give three token edits, while three
    // numbers and four values go through `put_values`.
    if (!words.empty() && plain && words.size() == values.size()) {
      std::vector<TokenEdit> edits;
      for (size_t i = 0; i < values.size(); ++i)
        edits.emplace_back(words[i], fmt_num(values[i]));
      change.rewrite_tokens(slot, edits);
    } else {
      put_values(change, slot, *head, words, join_nums(values));
    }
    return {};
  });
}

std::expected<void, EditError> TransformMut::set_id(int64_t id) {
  return set_head_id(*model, slot, "tr", id);
}

std::expected<TransformMut, EditError> add_transform(Model& model, std::string_view text,
                                                     std::optional<uint32_t> after) {
  std::expected<uint32_t, EditError> slot =
      add_headed_card(model, text, "tr", "a TRn transform card", after);
  if (!slot) return std::unexpected(slot.error());
  return TransformMut{&model, *slot};
}

}  // namespace quarvel::edit
