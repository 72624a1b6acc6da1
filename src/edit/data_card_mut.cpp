#include "edit/data_card_mut.hpp"

#include <string>
#include <vector>

#include "core/readers/data.hpp"
#include "core/text/ascii.hpp"
#include "edit/headed.hpp"
#include "edit/params.hpp"
#include "edit/text.hpp"

namespace quarvel::edit {

std::expected<void, EditError> DataCardMut::set_keyword(
    std::string_view name, std::string_view value, std::span<const std::string_view> keywords) {
  auto d = data_card_at(*model, slot, ErrorCode::NoName);
  if (!d) return std::unexpected(d.error());
  return upsert_keyword(*model, slot, d->head.body_start, keywords, name, value);
}

std::expected<bool, EditError> DataCardMut::remove_keyword(
    std::string_view name, std::span<const std::string_view> keywords) {
  auto d = data_card_at(*model, slot, ErrorCode::NoName);
  if (!d) return std::unexpected(d.error());
  return drop_keyword(*model, slot, d->head.body_start, keywords, name);
}

std::expected<void, EditError> DataCardMut::set_words(std::span<const std::string_view> words) {
  auto d = data_card_at(*model, slot, ErrorCode::NoNameForValues);
  if (!d) return std::unexpected(d.error());
  std::string joined;
  for (std::string_view w : words) {
    if (std::optional<EditError> problem = comment_in_field(w))
      return std::unexpected(*std::move(problem));
    std::string_view t = ascii::trim(w);
    if (t.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += t;
  }
  d->card.keep_text();
  put_values(*model, *d->card, d->head, value_tokens(*d->card, d->head.body_start), joined);
  return keep_whole(d->card);
}

}  // namespace quarvel::edit
