#include "core/readers/data.hpp"

#include <algorithm>
#include <atomic>

#include "core/readers/message.hpp"
#include "core/readers/propagate.hpp"
#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"
#include "syntax/pool.hpp"

namespace quarvel::data {

namespace {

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
  Tokens tokens = card.tokens();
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

std::string_view name_word(const Card& card, const DataHead& head) {
  std::string_view word = card.token_text(head.name_token);
  // Only a `+` name lexes as a number.
  if (card.tokens()[head.name_token].kind == TokenKind::Number) word.remove_prefix(1);
  return word;
}

namespace {

// Whether the token `i` is a fraction: a number that reads as a float.
bool is_fraction(Tokens tokens, const char* text, size_t i) {
  Token f = tokens[i];
  if (f.kind != TokenKind::Number) return false;
  std::string_view written(text + f.start, f.len());
  return scan::plain_decimal(written) || scan::reads_as_float(written);
}

// From this many pairs on, a run is first read as its plainest form, on the pool.
constexpr size_t kSpread = size_t{1} << 16;

// How many of the next `most` pairs from the token `past` stand one right after the other, ZAID
// then fraction with nothing between them, as the pairs of a long material mostly do: those the
// walk below reads one at a time, each at the tokens it is sure to find it at. They are checked
// on the pool and noted in `found`; the pieces after one that meets another form stop early.
size_t plain_pairs(const Card& card, size_t past, size_t most,
                   std::vector<MaterialEntryTokens>& found) {
  Tokens tokens = card.tokens();
  const char* text = card.text().data();
  size_t had = found.size();
  found.resize(had + most);
  MaterialEntryTokens* out = found.data() + had;
  std::atomic<size_t> first_other{most};
  pool::for_each_range(most, [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (i % 4096 == 0 && i > first_other.load(std::memory_order_relaxed)) return;
      size_t zaid = past + 2 * i;
      if (tokens[zaid].kind != TokenKind::Number || !is_fraction(tokens, text, zaid + 1)) {
        size_t seen = first_other.load(std::memory_order_relaxed);
        while (i < seen && !first_other.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
        }
        return;
      }
      out[i] = {static_cast<uint32_t>(zaid), static_cast<uint32_t>(zaid + 1)};
    }
  });
  size_t plain = first_other.load();
  found.resize(had + plain);
  return plain;
}

// The pairs of a run that starts at the token `past` appended to `found` (when `keep`), up to
// `enough` in all; the token after the last pair read. A number is no keyword and, after a
// pair, no keyword is open: the pairs that follow one another are read in this one loop.
size_t read_run(const Card& card, size_t past, std::vector<MaterialEntryTokens>& found, bool keep,
                size_t enough) {
  Tokens tokens = card.tokens();
  const char* text = card.text().data();
  size_t n = tokens.size();
  size_t left = !keep ? SIZE_MAX : enough > found.size() ? enough - found.size() : 0;
  // A pair takes two tokens at least.
  if (size_t most = std::min(left, (n - past) / 2); keep && most >= kSpread) {
    // After a pair the walk goes on past any comment, as below.
    if (size_t plain = plain_pairs(card, past, most, found)) {
      past = skip_trivia(tokens, past + 2 * plain, n);
      left -= plain;
    }
  }
  while (past < n && left > 0 && tokens[past].kind == TokenKind::Number) {
    size_t fraction = skip_trivia(tokens, past + 1, n);
    if (fraction == n || !is_fraction(tokens, text, fraction)) break;
    if (keep) {
      found.push_back({static_cast<uint32_t>(past), static_cast<uint32_t>(fraction)});
      --left;
    }
    past = skip_trivia(tokens, fraction + 1, n);
  }
  return past;
}

}  // namespace

size_t MaterialPairs::item(const Card& card, size_t at, std::optional<size_t> open) {
  // `refc` and `refs` take every number up to the next keyword.
  if (open && (MATERIAL_KEYWORDS[*open] == "refc" || MATERIAL_KEYWORDS[*open] == "refs")) return at;
  size_t n = card.tokens().size();
  bool keep = collect && !broken;
  // A card of a million pairs is read in one run, its list sized once.
  if (keep && pairs.empty()) pairs.reserve(std::min(enough, (n - at) / 2));
  size_t past = read_run(card, at, pairs, keep, enough);
  if (keep && pairs.size() >= enough && past < n) {
    more = static_cast<uint32_t>(past);
    return n;
  }
  if (past > at || card.tokens()[at].kind != TokenKind::Number || open) return past;
  broken = true;
  return at + 1;
}

MaterialRead read_material(const Card& card, size_t start) {
  MaterialPairs pairs;
  MaterialRead out{{}, values::keyword_entries(card, start, MATERIAL_KEYWORDS, &pairs), false};
  out.pairs = std::move(pairs.pairs);
  out.ok = !pairs.broken && out.keywords.has_value();
  return out;
}

std::vector<MaterialEntryTokens> material_entry_tokens(const Card& card, size_t start) {
  return read_material(card, start).pairs;
}

MaterialPrefix material_entry_prefix(const Card& card, size_t start, size_t count) {
  MaterialPairs pairs;
  pairs.enough = count;
  // A keyword read wrong past the pairs stops the walk there, as it stops read_material's.
  (void)values::keyword_entries(card, start, MATERIAL_KEYWORDS, &pairs);
  return {std::move(pairs.pairs), pairs.more};
}

void read_on(const Card& card, size_t start, MaterialPrefix& prefix, size_t count) {
  if (!prefix.more || prefix.pairs.size() >= count) return;
  size_t n = card.tokens().size();
  size_t past = *prefix.more;
  // A pair takes two tokens at least: the list grows no further, and a failure to make it room
  // leaves the prefix as it was.
  prefix.pairs.reserve(std::min(count, prefix.pairs.size() + (n - past) / 2));
  past = read_run(card, past, prefix.pairs, true, count);
  if (prefix.pairs.size() >= count && past < n)
    prefix.more = static_cast<uint32_t>(past);
  else if (past == n)
    prefix.more.reset();
  else
    prefix = material_entry_prefix(card, start, count);
}

std::optional<size_t> entry_index(const Card& card, size_t start, std::string_view zaid) {
  return entry_index(card, read_material(card, start).pairs, zaid);
}

std::optional<size_t> entry_index(const Card& card, std::span<const MaterialEntryTokens> pairs,
                                  std::string_view zaid) {
  // The first match of each kind; a whole-ZAID match wins.
  bool bare = zaid.find('.') == std::string_view::npos;
  std::optional<size_t> stem;
  Tokens tokens = card.tokens();
  for (size_t i = 0; i < pairs.size(); ++i) {
    std::string_view z = text_of(card.text(), tokens[pairs[i].zaid]);
    if (ascii::iequals(z, zaid)) return i;
    if (!stem && bare && z.substr(0, z.find('.')) == zaid) stem = i;
  }
  return stem;
}

MaterialEntries material_entries(const Card& card, size_t start) {
  MaterialRead read = read_material(card, start);
  MaterialEntries out;
  out.entries.reserve(read.pairs.size());
  for (const MaterialEntryTokens& p : read.pairs)
    out.entries.push_back({std::string(card.token_text(p.zaid)),
                           scan::parse_float(card.token_text(p.fraction)).value_or(0)});
  out.ok = read.ok;
  return out;
}

bool material_reads(const Card& card, const DataHead& head) {
  // Every material of a deck is checked at the parse: no list of its pairs is kept.
  MaterialPairs pairs;
  pairs.collect = false;
  return values::keyword_entries(card, head.body_start, MATERIAL_KEYWORDS, &pairs) && !pairs.broken;
}

std::expected<Affine, ReadError> transform_affine(const Card& card, const DataHead& head) {
  size_t n = card.tokens().size();
  size_t start = std::min(head.body_start, n);
  // Counted first, so that neither a long repeat nor a count no transform takes is expanded.
  std::expected<ValueCount, ReadError> count = Values{&card, start, n}.count();
  if (!count) return propagate(count);
  if (!affine::accepts_count(count->trimmed))
    return token_error(card, head.name_token, n, ErrorCode::TransformCount,
                       {std::to_string(count->trimmed)});
  std::expected<Expanded, ReadError> values =
      Values{&card, start, without_trailing_jumps(card, start, n)}.expand();
  if (!values) return propagate(values);
  std::expected<Affine, ReadError> map = Affine::from_values(*values, head.starred);
  if (!map)
    return token_error(card, head.name_token, n, map.error().code, std::move(map.error().args));
  return *map;
}

}  // namespace quarvel::data
