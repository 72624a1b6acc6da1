#include "edit/transform_mut.hpp"

#include <algorithm>
#include <vector>

#include "core/text/scan.hpp"
#include "edit/cards.hpp"
#include "edit/fmt_num.hpp"
#include "edit/headed.hpp"
#include "edit/text.hpp"

namespace quarvel::edit {

std::expected<void, EditError> TransformMut::set_values(std::span<const double> values) {
  if (std::optional<EditError> problem = unwritable(values)) return std::unexpected(*problem);
  auto tr = headed_at(*model, slot, "tr");
  if (!tr) return std::unexpected(tr.error());
  Card& card = *tr->card;
  Tokens tokens = card.tokens();
  std::vector<uint32_t> words = value_tokens(card, tr->head.body_start);
  bool plain = std::all_of(words.begin(), words.end(), [&](uint32_t i) {
    return tokens[i].kind == TokenKind::Number && scan::parse_float(card.token_text(i));
  });
  if (!words.empty() && plain && words.size() == values.size()) {
    std::vector<TokenEdit> edits;
    for (size_t i = 0; i < values.size(); ++i)
      edits.emplace_back(words[i], fmt_num(values[i]));
    card.rewrite_tokens(edits);
    return {};
  }
  put_values(*model, card, tr->head, words, join_nums(values));
  return {};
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
