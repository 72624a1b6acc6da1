/*
 * Edits the keywords and the value words of any data card. Each edit first reads the card's head,
 * refusing a slot with no data card or a card without a name. It then works from the first token
 * after the head. Keyword edits go through the shared upsert and drop helpers with the caller's
 * keyword list. set_words builds the new value text itself and writes it over the old values.
 */
#include "edit/data_card_mut.hpp"

#include <string>
#include <vector>

#include "core/model/change.hpp"
#include "core/readers/data.hpp"
#include "core/text/ascii.hpp"
#include "edit/headed.hpp"
#include "edit/params.hpp"
#include "edit/slot.hpp"
#include "edit/text.hpp"

namespace quarvel::edit {

std::expected<void, EditError> DataCardMut::set_keyword(
    std::string_view name, std::string_view value, std::span<const std::string_view> keywords) {
  auto head = data_card_at(*model, slot, ErrorCode::NoName);
  if (!head) return std::unexpected(head.error());
  return upsert_keyword(*model, slot, head->body_start, keywords, name, value);
}

std::expected<bool, EditError> DataCardMut::remove_keyword(
    std::string_view name, std::span<const std::string_view> keywords) {
  auto head = data_card_at(*model, slot, ErrorCode::NoName);
  if (!head) return std::unexpected(head.error());
  return drop_keyword(*model, slot, head->body_start, keywords, name);
}

std::expected<void, EditError> DataCardMut::set_words(std::span<const std::string_view> words) {
  auto head = data_card_at(*model, slot, ErrorCode::NoNameForValues);
  if (!head) return std::unexpected(head.error());
  // Each word is checked for a comment before it is used. For example, {" a ", "", "b"} gives `a
  // b`, and words that are all blank give an empty text.
  std::string joined;
  for (std::string_view w : words) {
    if (std::optional<EditError> problem = comment_in_field(w))
      return std::unexpected(*std::move(problem));
    std::string_view t = ascii::trim(w);
    if (t.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += t;
  }
  return changing(*model, [&](Model::Change& change) {
    const Card& card = change.card(slot);
    Ends before = ends_of(card);
    put_values(change, slot, *head, value_tokens(card, head->body_start), joined);
    return keep_whole(change.card(slot), before);
  });
}

}  // namespace quarvel::edit
