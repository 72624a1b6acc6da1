/*
 * Edits the parameters of cell cards, the keyword entries of other cards, surface coefficients and
 * inline comments. Each edit comes in two forms: one inside an open Model::Change, and one on the
 * Model that wraps it in `changing`, which puts the card back when the inner edit returns an
 * error. The edits that set or add text take the card's ends with ends_of before splicing and
 * return keep_whole on the card after, so that check decides whether the edit stands. Keyword
 * lookups go through entries_for_edit, which refuses a keyword outside the allowed list before the
 * card is read.
 */
#include "edit/params.hpp"

#include <algorithm>
#include <optional>

#include "core/model/change.hpp"
#include "core/model/view.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/param.hpp"
#include "core/readers/surface.hpp"
#include "core/readers/tokens.hpp"
#include "core/text/ascii.hpp"
#include "core/text/white_space.hpp"
#include "edit/fmt_num.hpp"
#include "edit/slot.hpp"
#include "edit/text.hpp"
#include "syntax/lines.hpp"

namespace quarvel::edit {

namespace {

void insert(Model::Change& change, uint32_t slot, size_t at, std::string_view text) {
  change.splice(slot, at, at, text);
}

// Names the cell in error messages: `cell 12` when cell::id reads a number, else `the cell`.
std::string cell_label(const Card& card) {
  std::optional<int64_t> id = cell::id(card);
  return id ? "cell " + std::to_string(*id) : "the cell";
}

// The parameter as messages show it, particle list included: `imp:n,p`, or just `vol` when it has
// none.
std::string full_name(const CellParam& p) {
  return p.particles ? p.name + ":" + *p.particles : p.name;
}

std::vector<CellParam> params_of(const Card& card) {
  return cell::params(card, cell::layout(card).params);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = ascii::lower(c);
  return out;
}

// Whether an existing parameter stands for the new `keyword[:particles]`: the same keyword,
// and a particle of the new list among its own, or no list on either side.
bool conflicts(const CellParam& p, std::string_view keyword,
               std::optional<std::string_view> particles) {
  if (!ascii::iequals(p.name, keyword)) return false;
  // An existing parameter without a particle list, or a new one without, clashes with any
  // parameter of the same keyword.
  if (!p.particles || !particles) return true;
  // Walks the new list one comma-separated piece at a time, trimmed, and asks whether the existing
  // list names it; the last piece has no comma, so `comma` becomes the list size and ends the
  // loop. With existing `n,p` and new `e,p`, `e` passes and `p` clashes.
  for (std::string_view rest = *particles;;) {
    size_t comma = std::min(rest.find(','), rest.size());
    if (param::names_particle(*p.particles, ascii::trim(rest.substr(0, comma)))) return true;
    if (comma == rest.size()) return false;
    rest.remove_prefix(comma + 1);
  }
}

std::string joined(std::span<const std::string_view> words) {
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out += ", ";
    out += w;
  }
  return out;
}

// The first entry whose keyword word is `keyword`, after the entries were read for an edit.
std::expected<std::optional<KeywordEntry>, EditError> entry_for_edit(
    const Card& card, size_t start, std::span<const std::string_view> keywords,
    std::string_view keyword, values::Between* between) {
  auto entries = entries_for_edit(card, start, keywords, keyword, between);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // Compared case-insensitively with the keyword trimmed; when the card repeats a keyword, the
  // first entry found is the one edited.
  std::string_view wanted = white_space::trim(keyword);
  for (const KeywordEntry& e : *entries)
    if (ascii::iequals(e.name, wanted)) return e;
  return std::nullopt;
}

// The `=` right after a keyword word, trivia skipped.
std::optional<size_t> equals_after(const Card& card, size_t keyword) {
  // A card that ends right after the keyword gives an index past the last token, and so none.
  size_t next = tokens::next_real(card, keyword + 1);
  if (next < card.tokens().size() && card.tokens()[next].kind == TokenKind::Equals) return next;
  return std::nullopt;
}

}  // namespace

std::expected<void, EditError> set_cell_param(Model::Change& change, uint32_t slot,
                                              std::string_view key, std::string_view value) {
  if (auto found = card_at(change.model(), slot, CardKind::Cell); !found) return found;
  // The key is checked too, as a new parameter writes the key into the card along with the value.
  for (std::string_view given : {value, key})
    if (std::optional<EditError> problem = comment_in_field(given))
      return std::unexpected(*std::move(problem));
  // Taken before any splice: keep_whole compares the card after the edit with these ends, and its
  // result is the edit's result.
  Ends before = ends_of(change.card(slot));
  std::string_view k = white_space::trim(key), v = white_space::trim(value);
  std::optional<CellParam> target = view::Cell{&change.model(), slot}.param(k);
  // A parameter the cell lacks is appended as `k=v` through add_cell_param, which also refuses one
  // that clashes with an existing parameter or is given by a data card.
  if (!target) return add_cell_param(change, slot, std::string(k) + "=" + std::string(v));
  Tokens tokens = change.card(slot).tokens();
  // value_range is a half-open range of token indices; when it holds a token, the bytes from the
  // first value token's start to the last one's end are replaced, so the text around them stays.
  // `imp:n=1` set to `2` reads `imp:n=2`.
  if (target->value_range.start < target->value_range.end) {
    change.splice(slot, tokens[target->value_range.start].start,
                  tokens[target->value_range.end - 1].end(), v);
    return keep_whole(change.card(slot), before);
  }
  // A parameter written without a value: its span ends after its `=` when it has one. The
  // value must not run into the token after it (`u=imp:n=1`).
  ByteRange span = param_span(tokens, *target);
  std::string_view text = change.card(slot).text();
  // No second `=` is added when the span already ends with one: `vol=` gains `5`, `vol` gains
  // `=5`.
  std::string inserted =
      text.substr(0, span.end).ends_with('=') ? std::string(v) : "=" + std::string(v);
  // A space follows unless the next byte is blank or a line break, or the value ends the card
  // text.
  if (span.end < text.size() && !lines::is_blank_byte(text[span.end]) && text[span.end] != '\r' &&
      text[span.end] != '\n')
    inserted += ' ';
  change.splice(slot, span.end, span.end, inserted);
  return keep_whole(change.card(slot), before);
}

std::expected<void, EditError> add_cell_param(Model::Change& change, uint32_t slot,
                                              std::string_view text) {
  if (auto found = card_at(change.model(), slot, CardKind::Cell); !found) return found;
  if (std::optional<EditError> problem = comment_in_field(text))
    return std::unexpected(*std::move(problem));
  const Card& card = change.card(slot);
  Ends before = ends_of(card);
  std::string_view t = white_space::trim(text);
  // Leading `*` marks are skipped to find the name; a text of stars alone leaves an empty name,
  // refused below.
  std::string_view name = t.substr(std::min(t.find_first_not_of('*'), t.size()));
  size_t end = 0;
  // The name runs to the first `=` or white space: `IMP:N,P=1` gives `IMP:N,P`.
  while (end < name.size() && name[end] != '=' && !white_space::at_start(name.substr(end)))
    ++end;
  name = name.substr(0, end);
  if (name.empty()) return std::unexpected(EditError(ErrorCode::NotAParameter, {std::string(t)}));
  // `lowered` owns the text that `keyword` and `particles` view, so it must outlive them;
  // `imp:n,p` splits into `imp` and `n,p`.
  std::string lowered = lower(name);
  std::string_view keyword = lowered;
  std::optional<std::string_view> particles;
  if (size_t colon = keyword.find(':'); colon != std::string_view::npos) {
    particles = keyword.substr(colon + 1);
    keyword = keyword.substr(0, colon);
  }
  for (const CellParam& p : params_of(card))
    if (conflicts(p, keyword, particles))
      return std::unexpected(EditError(ErrorCode::AlreadyHas, {cell_label(card), full_name(p)}));
  // The whole lowered name, particles included, is asked of the data cards.
  if (std::optional<std::string> giver = change.model().data_card_giving(lowered))
    return std::unexpected(
        EditError(ErrorCode::GivenByDataCard, {*giver, lowered, cell_label(card)}));
  insert(change, slot, append_point(card), " " + std::string(t));
  return keep_whole(change.card(slot), before);
}

std::expected<bool, EditError> remove_cell_param(Model::Change& change, uint32_t slot,
                                                 std::string_view key) {
  if (auto found = card_at(change.model(), slot, CardKind::Cell); !found)
    return std::unexpected(found.error());
  std::optional<CellParam> target = view::Cell{&change.model(), slot}.param(key);
  if (!target) return false;
  const Card& card = change.card(slot);
  ByteRange span = param_span(card.tokens(), *target);
  std::string_view text = card.text();
  // The bytes cut are those removal_range gives for the parameter's span in the text, not the span
  // itself.
  ByteRange range = removal_range(text, span.start, span.end);
  replace(change, slot, range, {});
  return true;
}

std::expected<void, EditError> set_cell_keyword(Model::Change& change, uint32_t slot,
                                                std::string_view keyword, std::string_view text) {
  if (auto found = card_at(change.model(), slot, CardKind::Cell); !found) return found;
  const Card& card = change.card(slot);
  Ends before = ends_of(card);
  // Matched on the name alone, with particles not looked at; the first match wins.
  std::vector<CellParam> params = params_of(card);
  auto target = std::find_if(params.begin(), params.end(),
                             [&](const CellParam& p) { return ascii::iequals(p.name, keyword); });
  if (target != params.end()) {
    // Over a parameter without a value, the text must not run into the one after it.
    ByteRange span = param_span(card.tokens(), *target);
    change.splice(slot, span.start, span.end, apart(card.text(), span.start, span.end, text));
    return keep_whole(change.card(slot), before);
  }
  // A keyword absent from the cell but given by a data card is refused rather than appended.
  if (std::optional<std::string> giver = change.model().data_card_giving(keyword))
    return std::unexpected(
        EditError(ErrorCode::GivenByDataCard, {*giver, std::string(keyword), "a cell card"}));
  size_t at = append_point(card);
  change.splice(slot, at, at, " " + std::string(text));
  return keep_whole(change.card(slot), before);
}

std::expected<void, EditError> set_cell_param(Model& model, uint32_t slot, std::string_view key,
                                              std::string_view value) {
  return changing(model, [&](Model::Change& c) { return set_cell_param(c, slot, key, value); });
}

std::expected<void, EditError> add_cell_param(Model& model, uint32_t slot, std::string_view text) {
  return changing(model, [&](Model::Change& c) {
    // A parameter given whole is written as given.
    Model::Change::AsGiven given(c);
    return add_cell_param(c, slot, text);
  });
}

std::expected<bool, EditError> remove_cell_param(Model& model, uint32_t slot,
                                                 std::string_view key) {
  return changing(model, [&](Model::Change& c) { return remove_cell_param(c, slot, key); });
}

std::expected<void, EditError> set_cell_keyword(Model& model, uint32_t slot,
                                                std::string_view keyword, std::string_view text) {
  return changing(model,
                  [&](Model::Change& c) { return set_cell_keyword(c, slot, keyword, text); });
}

std::expected<std::vector<KeywordEntry>, EditError> entries_for_edit(
    const Card& card, size_t start, std::span<const std::string_view> keywords,
    std::string_view keyword, values::Between* between) {
  // The keyword must be one of `keywords`, case-insensitively, before the card is read at all; the
  // error lists every allowed one.
  std::string_view k = white_space::trim(keyword);
  if (std::none_of(keywords.begin(), keywords.end(),
                   [&](std::string_view w) { return ascii::iequals(w, k); }))
    return std::unexpected(
        EditError(ErrorCode::NotGivenKeyword, {std::string(k), joined(keywords)}));
  // A card whose entries cannot be read refuses every keyword edit, with the reader's message.
  auto entries = values::keyword_entries(card, start, keywords, between);
  if (!entries)
    return std::unexpected(EditError(ErrorCode::KeywordsUnread, {entries.error().text()}));
  return *std::move(entries);
}

std::expected<void, EditError> upsert_keyword(Model::Change& change, uint32_t slot, size_t start,
                                              std::span<const std::string_view> keywords,
                                              std::string_view keyword, std::string_view value,
                                              values::Between* between) {
  // Any card kind passes here; `start` is the token index where keyword_entries begins reading.
  if (auto found = card_at(change.model(), slot); !found) return found;
  if (std::optional<EditError> problem = comment_in_field(value))
    return std::unexpected(*std::move(problem));
  const Card& card = change.card(slot);
  Ends before = ends_of(card);
  auto target = entry_for_edit(card, start, keywords, keyword, between);
  if (!target) return std::unexpected(target.error());
  std::string_view k = white_space::trim(keyword), v = white_space::trim(value);
  if (!*target) {
    insert(change, slot, append_point(card), " " + std::string(k) + "=" + std::string(v));
    return keep_whole(change.card(slot), before);
  }
  Tokens tokens = card.tokens();
  std::vector<uint32_t> words = (*target)->values.word_tokens();
  // With values, only the words from first to last are replaced, so the `=` and spacing before
  // them stay: `gas=0` set to `1` becomes `gas=1`.
  if (!words.empty()) {
    change.splice(slot, tokens[words.front()].start, tokens[words.back()].end(), v);
    return keep_whole(change.card(slot), before);
  }
  size_t word = (*target)->token;
  // No value words: after an `=`, v goes right after it, with a space after v when word_at finds a
  // word starting there; with no `=`, v goes after the keyword word behind one space.
  if (std::optional<size_t> equals = equals_after(card, word))
    insert(change, slot, tokens[*equals].end(),
           word_at(card.text(), tokens[*equals].end()) ? std::string(v) + " " : std::string(v));
  else
    insert(change, slot, tokens[word].end(), " " + std::string(v));
  return keep_whole(change.card(slot), before);
}

std::expected<bool, EditError> drop_keyword(Model::Change& change, uint32_t slot, size_t start,
                                            std::span<const std::string_view> keywords,
                                            std::string_view keyword, values::Between* between) {
  if (auto found = card_at(change.model(), slot); !found) return std::unexpected(found.error());
  const Card& card = change.card(slot);
  auto target = entry_for_edit(card, start, keywords, keyword, between);
  if (!target) return std::unexpected(target.error());
  if (!*target) return false;
  Tokens tokens = card.tokens();
  size_t word = (*target)->token;
  std::vector<uint32_t> words = (*target)->values.word_tokens();
  // The cut runs from the keyword word to its last value word, else to its `=`, else the word
  // alone: `gas=1` goes whole, a bare `gas` only itself.
  size_t last = word;
  if (!words.empty())
    last = words.back();
  else if (std::optional<size_t> equals = equals_after(card, word))
    last = *equals;
  put(change, slot, tokens[word].start, tokens[last].end(), {});
  return true;
}

std::expected<void, EditError> upsert_keyword(Model& model, uint32_t slot, size_t start,
                                              std::span<const std::string_view> keywords,
                                              std::string_view keyword, std::string_view value,
                                              values::Between* between) {
  return changing(model, [&](Model::Change& c) {
    return upsert_keyword(c, slot, start, keywords, keyword, value, between);
  });
}

std::expected<bool, EditError> drop_keyword(Model& model, uint32_t slot, size_t start,
                                            std::span<const std::string_view> keywords,
                                            std::string_view keyword, values::Between* between) {
  return changing(model, [&](Model::Change& c) {
    return drop_keyword(c, slot, start, keywords, keyword, between);
  });
}

std::expected<void, EditError> set_surface_coeffs(Model::Change& change, uint32_t slot,
                                                  std::span<const double> values) {
  if (std::optional<EditError> problem = unwritable(values)) return std::unexpected(*problem);
  if (auto found = card_at(change.model(), slot, CardKind::Surface); !found) return found;
  const Card& card = change.card(slot);
  SurfaceLayout layout = surface::layout(card);
  // With a mnemonic, the count of values must suit it; arity_problem's error is returned as an
  // EditError.
  if (layout.mnemonic_token)
    if (auto problem =
            surface::arity_problem(card.token_text(*layout.mnemonic_token), values.size()))
      return std::unexpected(EditError(*std::move(problem)));
  std::optional<std::vector<uint32_t>> coeffs = surface::coeff_tokens(card, layout.coeff_start);
  // The same count as the coefficients read: each coefficient token is rewritten in place with
  // fmt_num, and the text between them stays, so `1 PX 3` given one value changes only its `3`.
  if (coeffs && coeffs->size() == values.size()) {
    // An empty list matching a card with no coefficients has nothing to rewrite and is refused.
    if (values.empty()) return std::unexpected(EditError::no_field());
    std::vector<TokenEdit> edits;
    for (size_t i = 0; i < values.size(); ++i)
      edits.emplace_back((*coeffs)[i], fmt_num(values[i]));
    change.rewrite_tokens(slot, edits);
    return {};
  }
  // Otherwise everything from the first real token at coeff_start through the last non-trivia
  // token, trivia between included, becomes the join_nums text of the values.
  Tokens tokens = card.tokens();
  size_t first = tokens::next_real(card, layout.coeff_start);
  size_t last = tokens.size();
  while (last > 0 && tokens[last - 1].is_trivia())
    --last;
  // None of those tokens: the card holds nothing after coeff_start but trivia.
  if (first >= tokens.size() || last == 0 || last - 1 < first)
    return std::unexpected(EditError::no_field());
  put(change, slot, tokens[first].start, tokens[last - 1].end(), join_nums(values));
  return {};
}

std::expected<void, EditError> set_surface_coeffs(Model& model, uint32_t slot,
                                                  std::span<const double> values) {
  return changing(model, [&](Model::Change& c) { return set_surface_coeffs(c, slot, values); });
}

std::expected<void, EditError> append_inline_comment(Model& model, uint32_t slot,
                                                     std::string_view text) {
  if (auto found = card_at(model, slot); !found) return found;
  // On a blank line the comment would open a card; the title and comment lines take none.
  const Card& card = *model.cst().get(slot);
  CardKind kind = card.kind();
  if (kind != CardKind::Cell && kind != CardKind::Surface && kind != CardKind::Data)
    return std::unexpected(EditError::not_found());
  std::string_view c = white_space::trim(text);
  // A line break would end the comment and start new cards on the next read.
  if (c.find_first_of("\r\n") != std::string_view::npos)
    return std::unexpected(EditError(ErrorCode::CommentBreak));
  // `$` opens the comment unless the text starts with one: `note` becomes `$ note`; an empty text
  // still writes `$ `.
  std::string comment = c.starts_with('$') ? std::string(c) : "$ " + std::string(c);
  // Placed before the card's final line break, so a card `1 0 -1` with its LF and the text `note`
  // reads `1 0 -1 $ note` and then the LF.
  size_t at = lines::without_break(card.text()).size();
  return changing(model, [&](Model::Change& change) -> std::expected<void, EditError> {
    // A comment is the caller's text, and no value moves to make room for it.
    Model::Change::AsGiven given(change);
    insert(change, slot, at, " " + comment);
    return {};
  });
}

}  // namespace quarvel::edit
