/*
 * Reads and edits the head of a data card and the value words after it. data_card_at and headed_at
 * look the card up and read its head. set_head_id rewrites the number in its name. value_tokens
 * and put_values find the words after the head and write over them. is_one_word tests whether a
 * text would lex as a single token.
 */
#include "edit/headed.hpp"

#include <string>
#include <vector>

#include "core/model/change.hpp"
#include "core/readers/range.hpp"
#include "core/text/scan.hpp"
#include "edit/own_id.hpp"
#include "edit/slot.hpp"
#include "edit/text.hpp"
#include "syntax/lex.hpp"

namespace quarvel::edit {

std::expected<DataHead, EditError> data_card_at(const Model& model, uint32_t slot,
                                                ErrorCode no_head) {
  const Card* card = model.cst().get(slot);
  if (!card || card->kind() != CardKind::Data) return std::unexpected(EditError::not_found());
  std::optional<DataHead> head = data::head(*card);
  if (!head) return std::unexpected(EditError(no_head));
  return *std::move(head);
}

std::expected<DataHead, EditError> headed_at(const Model& model, uint32_t slot,
                                             std::string_view mnemonic) {
  auto found = data_card_at(model, slot, ErrorCode::NotFound);
  // A head with another mnemonic, or with no number, becomes NotFound; an error from data_card_at
  // passes through unchanged.
  if (found && (found->name != mnemonic || !found->number))
    return std::unexpected(EditError::not_found());
  return found;
}

std::expected<void, EditError> set_head_id(Model& model, uint32_t slot, std::string_view mnemonic,
                                           int64_t id) {
  auto head = headed_at(model, slot, mnemonic);
  if (!head) return std::unexpected(head.error());
  if (std::optional<EditError> problem = id_problem(id)) return std::unexpected(*problem);
  // The name word is split into its prefix and number, and write_id keeps the prefix, so `*TR3`
  // stays starred.
  scan::SplitName name = scan::split_name(model.cst().get(slot)->token_text(head->name_token));
  if (!name.number) return std::unexpected(EditError::no_field());
  return changing(model, [&](Model::Change& change) -> std::expected<void, EditError> {
    write_id(change, slot, head->name_token, name.prefix, id);
    return {};
  });
}

std::vector<uint32_t> value_tokens(const Card& card, size_t start) {
  std::vector<uint32_t> out;
  for (size_t i : RealTokens(card, {start, card.tokens().size()}))
    out.push_back(static_cast<uint32_t>(i));
  return out;
}

void put_values(Model::Change& change, uint32_t slot, const DataHead& head,
                std::span<const uint32_t> words, std::string_view text) {
  Tokens tokens = change.card(slot).tokens();
  if (words.empty()) {
    if (text.empty()) return;
    // With no value words, the text goes after the particle designator when the head has one, else
    // after the name, with one blank before it.
    size_t at = tokens[head.particles.value_or(head.name_token)].end();
    change.splice(slot, at, at, " " + std::string(text));
    return;
  }
  size_t start = tokens[words.front()].start, end = tokens[words.back()].end();
  // In `tr2*0`, the first value starts exactly where the token before it ends, so the new text is
  // written with a blank in front of it.
  bool touches = words.front() > 0 && tokens[words.front() - 1].end() == start;
  if (touches && !text.empty()) {
    put(change, slot, start, end, " " + std::string(text));
  } else {
    put(change, slot, start, end, text);
  }
}

bool is_one_word(std::string_view text) {
  // The text is lexed as a data card. A leading blank, a comment or a second token fails the count
  // and offset checks.
  std::vector<Token> tokens = lex::lex(text, CardKind::Data);
  return tokens.size() == 1 && tokens[0].start == 0 && tokens[0].len() == text.size() &&
         (tokens[0].kind == TokenKind::Number || tokens[0].kind == TokenKind::Word);
}

}  // namespace quarvel::edit
