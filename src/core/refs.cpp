/*
 * Reads small facts from a card's tokens for reference reading: option letters, distribution
 * words, rules by name and the layout of vertical-format tables. lines groups the real tokens by
 * the newlines found between tokens, and vertical_header reads only the first such line, looking
 * each word's lowercased name prefix up in the rules.
 */
#include "core/refs.hpp"

#include <charconv>
#include <utility>

#include "core/ascii.hpp"
#include "core/scan.hpp"
#include "core/tokens.hpp"

namespace quarvel::refs {

// Walks back past trivia: true only when the nearest real token before i is a colon, false at the
// card's start.
bool after_colon(const Card& card, size_t i) {
  std::span<const Token> tokens = card.tokens();
  while (i > 0) {
    const Token& t = tokens[--i];
    if (!t.is_trivia()) return t.kind == TokenKind::Colon;
  }
  return false;
}

const Rule* rule(std::string_view name) {
  for (const Rule& r : RULES)
    if (r.name == name) return &r;
  return nullptr;
}

// Only a one-letter word a, h, l, q, s or t (any case) at the first real token counts; next is the
// token after it.
std::optional<Option> option(const Card& card, size_t start) {
  size_t i = tokens::next_real(card, start);
  if (i == card.tokens().size() || card.tokens()[i].kind != TokenKind::Word) return std::nullopt;
  std::string_view text = card.token_text(i);
  if (text.size() != 1) return std::nullopt;
  char letter = ascii::lower(text[0]);
  if (std::string_view("ahlqst").find(letter) == std::string_view::npos) return std::nullopt;
  return Option{letter, i + 1};
}

// `D12` gives 12; a bare `d`, `d1x` or digits past the int64 range give none.
std::optional<int64_t> distribution_word(std::string_view text) {
  if (text.size() < 2 || ascii::lower(text[0]) != 'd') return std::nullopt;
  std::string_view digits = text.substr(1);
  if (!ascii::all_digits(digits)) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

std::vector<std::vector<size_t>> lines(const Card& card) {
  std::span<const Token> tokens = card.tokens();
  std::string_view text = card.text();
  std::vector<std::vector<size_t>> rows;
  std::vector<size_t> row;
  size_t gap = 0;  // where the text after the previous token starts
  // A row ends when the text between the previous token and this one holds a newline; trivia still
  // moves the gap, and empty rows are never pushed.
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (text.substr(gap, tokens[i].start - gap).find('\n') != std::string_view::npos &&
        !row.empty())
      rows.push_back(std::exchange(row, {}));
    if (!tokens[i].is_trivia()) row.push_back(i);
    gap = tokens[i].end();
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

VerticalHeader vertical_header(const Card& card) {
  VerticalHeader out;
  std::vector<std::vector<size_t>> rows = lines(card);
  if (rows.empty()) return out;
  bool per_surface = true;
  for (size_t i : rows.front()) {
    // Non-words and words after a colon add no column; a word without a cell-parameter rule adds
    // an empty column.
    if (card.tokens()[i].kind != TokenKind::Word || after_colon(card, i)) continue;
    std::string name(card.token_text(i));
    for (char& c : name)
      c = ascii::lower(c);
    const Rule* r = rule(scan::split_name(name).prefix);
    const auto* param = r ? std::get_if<BodyRule::CellParam>(&r->body.form) : nullptr;
    out.columns.push_back(param ? std::optional(VerticalHeader::Column{param->kind, param->role})
                                : std::nullopt);
    per_surface = per_surface && r && r->layout == Layout::PerSurface;
  }
  // True only when every column word names a per-surface rule and there is at least one column.
  out.per_surface = per_surface && !out.columns.empty();
  return out;
}

}  // namespace quarvel::refs
