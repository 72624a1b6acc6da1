#include "edit/headed.hpp"

#include <string>
#include <vector>

#include "core/readers/range.hpp"
#include "core/text/scan.hpp"
#include "edit/own_id.hpp"
#include "edit/text.hpp"
#include "syntax/lex.hpp"

namespace quarvel::edit {

// Built in place and returned by name, here and below: an edit is not small to move.
std::expected<HeadedCard, EditError> data_card_at(Model& model, uint32_t slot, ErrorCode no_head) {
  std::expected<HeadedCard, EditError> found(std::in_place, model, slot);
  const CardEdit& card = found->card;
  std::optional<EditError> refused;
  if (!card || card->kind() != CardKind::Data)
    refused = EditError::not_found();
  else if (std::optional<DataHead> head = data::head(*card))
    found->head = *std::move(head);
  else
    refused = EditError(no_head);
  if (refused) found = std::unexpected(*std::move(refused));
  return found;
}

std::expected<HeadedCard, EditError> headed_at(Model& model, uint32_t slot,
                                               std::string_view mnemonic) {
  auto found = data_card_at(model, slot, ErrorCode::NotFound);
  if (found && (found->head.name != mnemonic || !found->head.number))
    found = std::unexpected(EditError::not_found());
  return found;
}

std::expected<void, EditError> set_head_id(Model& model, uint32_t slot, std::string_view mnemonic,
                                           int64_t id) {
  auto found = headed_at(model, slot, mnemonic);
  if (!found) return std::unexpected(found.error());
  if (std::optional<EditError> problem = id_problem(id)) return std::unexpected(*problem);
  Card& card = *found->card;
  scan::SplitName name = scan::split_name(card.token_text(found->head.name_token));
  if (!name.number) return std::unexpected(EditError::no_field());
  write_id(model, card, found->head.name_token, name.prefix, id);
  return {};
}

std::vector<uint32_t> value_tokens(const Card& card, size_t start) {
  std::vector<uint32_t> out;
  for (size_t i : RealTokens(card, {start, card.tokens().size()}))
    out.push_back(static_cast<uint32_t>(i));
  return out;
}

void put_values(Model& model, Card& card, const DataHead& head, std::span<const uint32_t> words,
                std::string_view text) {
  Tokens tokens = card.tokens();
  if (words.empty()) {
    if (text.empty()) return;
    size_t at = tokens[head.particles.value_or(head.name_token)].end();
    card.splice(at, at, " " + std::string(text));
    return;
  }
  size_t start = tokens[words.front()].start, end = tokens[words.back()].end();
  bool touches = words.front() > 0 && tokens[words.front() - 1].end() == start;
  if (touches && !text.empty()) {
    put(model, card, start, end, " " + std::string(text));
  } else {
    put(model, card, start, end, text);
  }
}

bool is_one_word(std::string_view text) {
  std::vector<Token> tokens = lex::lex(text, CardKind::Data);
  return tokens.size() == 1 && tokens[0].start == 0 && tokens[0].len() == text.size() &&
         (tokens[0].kind == TokenKind::Number || tokens[0].kind == TokenKind::Word);
}

}  // namespace quarvel::edit
