#include "edit/material_mut.hpp"

#include <string>
#include <vector>

#include "core/ascii.hpp"
#include "core/data.hpp"
#include "edit/cards.hpp"
#include "edit/fmt_num.hpp"
#include "edit/headed.hpp"
#include "edit/params.hpp"
#include "edit/text.hpp"
#include "edit/wrap.hpp"

namespace quarvel::edit {

namespace {

std::expected<HeadedCard, EditError> material_at(Model& model, uint32_t slot) {
  return headed_at(model, slot, "m");
}

std::vector<MaterialEntryTokens> entry_tokens(const HeadedCard& m) {
  return data::material_entry_tokens(*m.card, m.head.body_start);
}

// The last fraction token of the card in `slot` as the model noted it, while the card is the
// text it was noted from.
std::optional<size_t> noted_end(const Model& model, uint32_t slot, const Card& card) {
  const std::optional<Model::EntriesEnd>& end = model.entries_end;
  if (!end || end->slot != slot || end->mark != card.mark()) return std::nullopt;
  return end->last_fraction;
}

// Notes the pair just written after the fraction token `previous`, when it lexed as its two
// words.
void note_end(Model& model, uint32_t slot, const Card& card, size_t previous, std::string_view zaid,
              std::string_view fraction) {
  size_t last = previous + 2;
  model.entries_end.reset();
  if (last >= card.tokens().size() || card.token_text(last - 1) != zaid ||
      card.token_text(last) != fraction)
    return;
  model.entries_end = Model::EntriesEnd{slot, card.mark(), last};
}

EditError not_a_zaid(std::string_view zaid) {
  return EditError::invalid("`" + std::string(zaid) +
                            "` is not a ZAID (`ZZAAA` with an optional `.lib` suffix)");
}

}  // namespace

std::expected<void, EditError> MaterialMut::set_keyword(std::string_view name,
                                                        std::string_view value) {
  auto m = material_at(*model, slot);
  if (!m) return std::unexpected(m.error());
  data::MaterialPairs pairs;
  return upsert_keyword(*model, slot, m->head.body_start, data::MATERIAL_KEYWORDS, name, value,
                        &pairs);
}

std::expected<bool, EditError> MaterialMut::remove_keyword(std::string_view name) {
  auto m = material_at(*model, slot);
  if (!m) return std::unexpected(m.error());
  data::MaterialPairs pairs;
  return drop_keyword(*model, slot, m->head.body_start, data::MATERIAL_KEYWORDS, name, &pairs);
}

std::expected<void, EditError> MaterialMut::set_fraction(size_t entry, double value) {
  if (std::optional<EditError> problem = unwritable(value)) return std::unexpected(*problem);
  auto m = material_at(*model, slot);
  if (!m) return std::unexpected(m.error());
  std::vector<MaterialEntryTokens> entries = entry_tokens(*m);
  if (entry >= entries.size()) return std::unexpected(EditError::no_field());
  write_number(*m->card, entries[entry].fraction, fmt_num(value));
  return {};
}

std::expected<void, EditError> MaterialMut::set_zaid(size_t entry, std::string_view zaid) {
  auto m = material_at(*model, slot);
  if (!m) return std::unexpected(m.error());
  std::vector<MaterialEntryTokens> entries = entry_tokens(*m);
  if (entry >= entries.size()) return std::unexpected(EditError::no_field());
  if (std::optional<EditError> problem = comment_in_field(zaid))
    return std::unexpected(*std::move(problem));
  // Blanks, `&` or a line break would put more than one word of the caller's into the deck.
  if (!is_one_word(zaid)) return std::unexpected(not_a_zaid(zaid));
  // A word in place of a number reads differently (the entries end before it): lexed again.
  const Token& old = m->card->tokens()[entries[entry].zaid];
  m->card->splice(old.start, old.end(), zaid);
  return {};
}

std::expected<void, EditError> MaterialMut::add_entry(std::string_view zaid, double fraction) {
  auto m = material_at(*model, slot);
  if (!m) return std::unexpected(m.error());
  if (std::optional<EditError> problem = comment_in_field(zaid))
    return std::unexpected(*std::move(problem));
  if (std::optional<EditError> problem = unwritable(fraction)) return std::unexpected(*problem);
  std::string_view z = ascii::trim(zaid);
  std::string_view number = z.substr(0, z.find('.'));
  // The suffix is not checked, but it must not carry more than one word into the card.
  if (number.empty() || !ascii::all_digits(number) || !is_one_word(z))
    return std::unexpected(not_a_zaid(z));
  Card& card = *m->card;
  std::string number_text = fmt_num(fraction);
  std::string text = std::string(z) + " " + number_text;
  std::span<const Token> tokens = card.tokens();
  size_t at = tokens[m->head.name_token].end();
  // Entries appended one at a time: the card is read as it was after the last one.
  std::optional<size_t> last = noted_end(*model, slot, card);
  bool before_keywords = false;
  if (!last) {
    data::MaterialRead read = data::read_material(card, m->head.body_start);
    if (!read.ok)
      return std::unexpected(EditError::invalid("material " + std::to_string(*m->head.number) +
                                                " has an unreadable entry; fix it first"));
    if (!read.pairs.empty()) {
      last = read.pairs.back().fraction;
    } else if (!read.keywords->empty()) {
      at = tokens[read.keywords->front().token].start;
      before_keywords = true;
    }
  }
  if (last) at = tokens[*last].end();
  if (before_keywords)
    text += ' ';
  else
    text.insert(0, " ");
  card.splice(at, at, wrapped(card.text(), at, at, text, 2));
  if (last) note_end(*model, slot, card, *last, z, number_text);
  return {};
}

std::expected<void, EditError> MaterialMut::remove_entry(size_t entry) {
  auto m = material_at(*model, slot);
  if (!m) return std::unexpected(m.error());
  std::vector<MaterialEntryTokens> entries = entry_tokens(*m);
  if (entry >= entries.size())
    return std::unexpected(EditError::invalid(
        "material " + std::to_string(*m->head.number) + " has " + std::to_string(entries.size()) +
        " entries; there is no entry " + std::to_string(entry)));
  Card& card = *m->card;
  std::span<const Token> tokens = card.tokens();
  put(*model, card, tokens[entries[entry].zaid].start, tokens[entries[entry].fraction].end(), {});
  return {};
}

std::expected<void, EditError> MaterialMut::set_id(int64_t id) {
  return set_head_id(*model, IdKind::Material, slot, "m", id);
}

std::expected<MaterialMut, EditError> add_material(Model& model, std::string_view text,
                                                   std::optional<uint32_t> after) {
  std::expected<uint32_t, EditError> slot =
      add_headed_card(model, text, "m", "an Mn material card", after);
  if (!slot) return std::unexpected(slot.error());
  return MaterialMut{&model, *slot};
}

}  // namespace quarvel::edit
