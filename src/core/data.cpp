#include "core/data.hpp"

#include <algorithm>
#include <type_traits>

#include "core/ascii.hpp"
#include "core/message.hpp"
#include "core/propagate.hpp"
#include "core/scan.hpp"
#include "core/tokens.hpp"
#include "core/values.hpp"

namespace quarvel::data {

namespace {

// Where the pairs of a material card stop.
struct PairWalk {
  bool clean;       // nothing but complete pairs stands before the keyword section
  size_t keywords;  // the first word at or after the start; the token count when none
};

// Hands each (ZAID, fraction) pair from `start` to `take` as (ZAID token, fraction token), with
// the fraction's value after them when `take` asks for it; otherwise the fraction is only
// checked to read. Nothing is collected here.
template <class Take>
PairWalk walk_pairs(const Card& card, size_t start, Take&& take) {
  std::span<const Token> tokens = card.tokens();
  size_t n = tokens.size();
  size_t keywords = std::min(start, n);
  while (keywords < n && tokens[keywords].kind != TokenKind::Word)
    ++keywords;
  size_t at = start;
  for (;;) {
    size_t zaid = tokens::next_real(card, at);
    if (zaid >= keywords || tokens[zaid].kind != TokenKind::Number) break;
    size_t fraction = tokens::next_real(card, zaid + 1);
    if (fraction >= keywords || tokens[fraction].kind != TokenKind::Number) break;
    std::string_view text = card.token_text(fraction);
    if constexpr (std::is_invocable_v<Take&, size_t, size_t, double>) {
      std::optional<double> value = scan::parse_float(text);
      if (!value) break;
      take(zaid, fraction, *value);
    } else {
      if (!scan::reads_as_float(text)) break;
      take(zaid, fraction);
    }
    at = fraction + 1;
  }
  return {tokens::next_real(card, at) == keywords, keywords};
}

bool keywords_read(const Card& card, const PairWalk& walk) {
  return walk.clean && (walk.keywords >= card.tokens().size() ||
                        values::keyword_entries(card, walk.keywords, MATERIAL_KEYWORDS));
}

// Where the values of [start, end) stop once trailing jumps are dropped: they only add empty
// entries at the end, which a transform ignores, and could each ask for millions of them.
size_t without_trailing_jumps(const Card& card, size_t start, size_t end) {
  while (end > start) {
    const Token& t = card.tokens()[end - 1];
    if (!t.is_trivia()) {
      std::string_view text = card.token_text(end - 1);
      if (t.kind == TokenKind::Number && scan::parse_float(text)) break;
      std::optional<Shortcut> s = Shortcut::parse(text);
      if (!s || s->kind != Shortcut::Kind::Jump) break;
    }
    --end;
  }
  return end;
}

}  // namespace

std::optional<DataHead> head(const Card& card) {
  std::span<const Token> tokens = card.tokens();
  size_t n = tokens.size();
  DataHead out;
  size_t i = tokens::next_real(card, 0);
  if (i < n && tokens[i].kind == TokenKind::Star) {
    out.starred = true;
    i = tokens::next_real(card, i + 1);
  }
  if (i == n) return std::nullopt;
  std::string_view word = card.token_text(i);
  // `+F8` (charge deposition) and `+F6` lex as numbers: the `+` is a prefix, as `*` is.
  if (tokens[i].kind == TokenKind::Number && word.size() > 1 && word[0] == '+' &&
      ascii::is_letter(word[1]))
    word.remove_prefix(1);
  else if (tokens[i].kind != TokenKind::Word)
    return std::nullopt;
  scan::SplitName split = scan::split_name(word);
  out.name.assign(split.prefix);
  for (char& c : out.name)
    c = ascii::lower(c);
  out.number = split.number;
  out.name_token = i;

  size_t next = tokens::next_real(card, i + 1);
  out.body_start = next;
  if (next < n && tokens[next].kind == TokenKind::Colon) {
    size_t designator = tokens::next_real(card, next + 1);
    out.body_start = designator;
    if (designator < n && tokens[designator].kind == TokenKind::Word) {
      out.particles = designator;
      out.body_start = tokens::next_real(card, designator + 1);
    }
  }
  return out;
}

std::vector<MaterialEntryTokens> material_entry_tokens(const Card& card, size_t start) {
  std::vector<MaterialEntryTokens> out;
  walk_pairs(card, start, [&](size_t zaid, size_t fraction) { out.push_back({zaid, fraction}); });
  return out;
}

std::optional<size_t> entry_index(const Card& card, size_t start, std::string_view zaid) {
  // One walk compares the ZAIDs in place and keeps the first match of each kind.
  bool bare = zaid.find('.') == std::string_view::npos;
  std::optional<size_t> exact, stem;
  size_t i = 0;
  walk_pairs(card, start, [&](size_t token, size_t) {
    std::string_view z = card.token_text(token);
    if (!exact && ascii::iequals(z, zaid)) exact = i;
    if (!stem && bare && z.substr(0, z.find('.')) == zaid) stem = i;
    ++i;
  });
  return exact ? exact : stem;
}

MaterialEntries material_entries(const Card& card, size_t start) {
  MaterialEntries out;
  PairWalk walk = walk_pairs(card, start, [&](size_t zaid, size_t, double fraction) {
    out.entries.push_back({std::string(card.token_text(zaid)), fraction});
  });
  out.ok = keywords_read(card, walk);
  return out;
}

bool material_reads(const Card& card, const DataHead& head) {
  return keywords_read(card, walk_pairs(card, head.body_start, [](size_t, size_t) {}));
}

std::expected<Affine, ReadError> transform_affine(const Card& card, const DataHead& head) {
  size_t n = card.tokens().size();
  size_t start = std::min(head.body_start, n);
  // Counted first, so that neither a long repeat nor a count no transform takes is expanded.
  std::expected<ValueCount, ReadError> count = Values{&card, start, n}.count();
  if (!count) return propagate(count);
  if (!affine::accepts_count(count->trimmed))
    return token_error(card, head.name_token, n, affine::count_message(count->trimmed));
  std::expected<Expanded, ReadError> values =
      Values{&card, start, without_trailing_jumps(card, start, n)}.expand();
  if (!values) return propagate(values);
  std::expected<Affine, ReadError> map = Affine::from_values(*values, head.starred);
  if (!map) return token_error(card, head.name_token, n, std::move(map.error().message));
  return *map;
}

}  // namespace quarvel::data
