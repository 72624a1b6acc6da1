#include "core/readers/values.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/readers/message.hpp"
#include "core/readers/propagate.hpp"
#include "core/readers/range.hpp"
#include "core/text/ascii.hpp"
#include "core/text/numtext.hpp"
#include "core/text/scan.hpp"

namespace quarvel {

namespace {

// The word tokens of a value list.
RealTokens words_of(const Values& v) {
  return RealTokens(*v.card, {v.start, v.end});
}

// Receives the entries of an expansion as values.
struct Collect {
  static constexpr bool kValues = true;
  Expanded out;

  uint64_t size() const { return out.size(); }
  void add(double v) { out.push_back(v); }
  void repeat(double v, uint64_t n) { out.insert(out.end(), n, v); }
  void jump(uint64_t n) { out.insert(out.end(), n, std::nullopt); }
  // The n values strictly between a and b.
  void interpolate(double a, double b, uint64_t n, bool log) {
    if (out.size() + n > out.capacity()) out.reserve(std::max(out.size() + n, 2 * out.capacity()));
    for (uint64_t i = 1; i <= n; ++i)
      out.push_back(values::interpolated(a, b, n, i, log));
  }
};

// Receives the entries of an expansion as counts only: a number's value is worked out only
// when a shortcut after it needs it.
struct Tally {
  static constexpr bool kValues = false;
  ValueCount count;

  uint64_t size() const { return count.size; }
  void values(uint64_t n) {
    count.size += n;
    if (n > 0) count.trimmed = count.size;
  }
  void add(double) { values(1); }
  void repeat(double, uint64_t n) { values(n); }
  void jump(uint64_t n) { count.size += n; }
  void interpolate(double, double, uint64_t n, bool) { values(n); }
};

// Receives the entries of an expansion and keeps the wanted ones only, so that a long repeat or
// interpolation costs nothing past the entries it gives there.
struct Pick {
  static constexpr bool kValues = true;
  std::span<const uint64_t> wanted;
  std::vector<values::Picked> out;
  uint64_t n = 0;
  // The next of the wanted positions.
  size_t next = 0;
  // The word the last entry came from; none when a multiple worked it out.
  std::optional<uint32_t> last_word;

  uint64_t size() const { return n; }
  // Calls take(position) for each wanted position among the next `count` entries, in order.
  template <class Take>
  void each_wanted(uint64_t count, const Take& take) {
    uint64_t end = n + count;
    for (; next < wanted.size() && wanted[next] < end; ++next)
      take(wanted[next]);
    n = end;
  }
  void add(double v) {
    last_word.reset();
    each_wanted(1, [&](uint64_t) { out.push_back({v, std::nullopt, n}); });
  }
  // The entry just added is the word at `tok`.
  void word(size_t tok) {
    last_word = static_cast<uint32_t>(tok);
    if (!out.empty() && out.back().position == n - 1) out.back().word = last_word;
  }
  void repeat(double v, uint64_t count) {
    each_wanted(count, [&](uint64_t at) { out.push_back({v, last_word, at}); });
  }
  void jump(uint64_t count) {
    each_wanted(count, [&](uint64_t at) { out.push_back({std::nullopt, std::nullopt, at}); });
  }
  void interpolate(double a, double b, uint64_t count, bool log) {
    uint64_t first = n;
    each_wanted(count, [&](uint64_t at) {
      out.push_back({values::interpolated(a, b, count, at - first + 1, log), std::nullopt, at});
    });
  }
};

// The shortcut arithmetic, one token at a time, over either sink.
template <class Sink>
class Expansion {
 public:
  Expansion(const Card& card, Sink& sink, values::OtherWords words)
      : card_(card), text_(card.text()), tokens_(card.tokens()), sink_(sink), words_(words) {}

  // `tok` is one of the card's tokens (see check_indices). Always inline: a list of numbers is
  // a step per token, and the call would cost more than the step.
  [[gnu::always_inline]] std::expected<void, ReadError> step(size_t tok) {
    Token t = tokens_[tok];
    std::string_view text = text_of(text_, t);
    if (t.kind == TokenKind::Number) {
      if constexpr (Sink::kValues) {
        if (std::optional<double> v = scan::parse_float(text)) return number(tok, *v);
      } else if (scan::reads_as_float(text)) {
        return number(tok, std::nullopt);
      }
    }
    return shortcut(tok, text);
  }

  std::expected<void, ReadError> finish() {
    if (pending_) return unfinished();
    return {};
  }

 private:
  struct Pending {
    uint64_t count;
    bool log;
    size_t token;
  };

  // A word that is not a plain number. Kept out of line, as is the end of an interpolation, so
  // that a step over a plain number, by far the most common, stays small.
  [[gnu::noinline]] std::expected<void, ReadError> shortcut(size_t tok, std::string_view text) {
    std::optional<Shortcut> s = Shortcut::parse(text);
    if (!s && words_ == values::OtherWords::NoValue)
      return number(tok, std::numeric_limits<double>::quiet_NaN());
    if (!s) return fail(tok, ErrorCode::NotANumber, text);
    if (pending_) return unfinished();
    if (s->kind == Shortcut::Kind::Jump) {
      if (too_many(s->count)) return past_limit(tok);
      sink_.jump(s->count);
      has_prev_ = false;
      after_jump_ = true;
      return {};
    }
    if (after_jump_) return fail(tok, ErrorCode::AfterJump, text);
    if (!has_prev_) return fail(tok, ErrorCode::NoValueBefore, text);
    switch (s->kind) {
      case Shortcut::Kind::Repeat:
        if (too_many(s->count)) return past_limit(tok);
        sink_.repeat(Sink::kValues ? prev() : 0.0, s->count);
        break;
      case Shortcut::Kind::Interpolate:
        if (too_many(s->count)) return past_limit(tok);
        pending_ = Pending{s->count, s->log, tok};
        break;
      default:  // Multiply
        prev_ = prev() * s->factor;
        sink_.add(*prev_);
    }
    return {};
  }

  // A plain number at token `tok`; `known` is its value when already worked out.
  std::expected<void, ReadError> number(size_t tok, std::optional<double> known) {
    if (pending_) {
      std::expected<double, ReadError> v = interpolate_to(tok, known);
      if (!v) return propagate(v);
      known = *v;
    }
    sink_.add(known.value_or(0.0));
    if constexpr (requires { sink_.word(tok); }) sink_.word(tok);
    prev_ = known;
    prev_token_ = tok;
    has_prev_ = true;
    after_jump_ = false;
    return {};
  }

  // Ends the pending interpolation at the number at `tok`; that number's value.
  [[gnu::noinline]] std::expected<double, ReadError> interpolate_to(size_t tok,
                                                                    std::optional<double> known) {
    double a = prev(), v = known ? *known : value_of(tok);
    if (pending_->log && (a == 0 || v == 0 || std::signbit(a) != std::signbit(v)))
      return token_error(
          card_, pending_->token, pending_->token + 1, ErrorCode::LogEnds,
          {std::string(card_.token_text(pending_->token)), numtext::plain(a), numtext::plain(v)});
    sink_.interpolate(a, v, pending_->count, pending_->log);
    pending_.reset();
    return v;
  }

  double value_of(size_t tok) const { return scan::parse_float(card_.token_text(tok)).value(); }

  // The value before a shortcut, worked out from its token when it was not yet.
  double prev() const { return prev_ ? *prev_ : value_of(prev_token_); }

  // Tested before anything is appended, so no word can ask for unbounded memory.
  bool too_many(uint64_t n) const {
    return n > values::kMaxValues || sink_.size() > values::kMaxValues - n;
  }

  // Failure `code` over token `tok`, whose text it quotes.
  std::unexpected<ReadError> fail(size_t tok, ErrorCode code, std::string_view text) const {
    return token_error(card_, tok, tok + 1, code, {std::string(text)});
  }
  std::unexpected<ReadError> past_limit(size_t tok) const {
    return token_error(card_, tok, tok + 1, ErrorCode::PastLimit,
                       {std::string(card_.token_text(tok)), std::to_string(values::kMaxValues)});
  }
  std::unexpected<ReadError> unfinished() const {
    return fail(pending_->token, ErrorCode::NumberMustFollow, card_.token_text(pending_->token));
  }

  const Card& card_;
  std::string_view text_;
  Tokens tokens_;
  Sink& sink_;
  values::OtherWords words_;
  // The last value: known, or else to be read from `prev_token_` when a shortcut needs it.
  std::optional<double> prev_;
  size_t prev_token_ = 0;
  bool has_prev_ = false;
  bool after_jump_ = false;
  std::optional<Pending> pending_;
};

template <class Sink, class Tokens>
std::expected<void, ReadError> run(const Card& card, const Tokens& tokens, Sink& sink,
                                   values::OtherWords words) {
  Expansion<Sink> expansion(card, sink, words);
  for (size_t tok : tokens)
    if (std::expected<void, ReadError> r = expansion.step(tok); !r) return r;
  return expansion.finish();
}

template <class Tokens>
std::expected<Expanded, ReadError> expand_tokens(
    const Card& card, const Tokens& tokens, size_t bound,
    values::OtherWords words = values::OtherWords::Refuse) {
  Collect sink;
  sink.out.reserve(bound);
  if (std::expected<void, ReadError> r = run(card, tokens, sink, words); !r) return propagate(r);
  return std::move(sink.out);
}

template <class Tokens>
std::expected<ValueCount, ReadError> count_tokens(
    const Card& card, const Tokens& tokens, values::OtherWords words = values::OtherWords::Refuse) {
  Tally sink;
  if (std::expected<void, ReadError> r = run(card, tokens, sink, words); !r) return propagate(r);
  return sink.count;
}

}  // namespace

std::optional<Shortcut> Shortcut::parse(std::string_view word) {
  using Kind = Shortcut::Kind;
  if (word.empty()) return std::nullopt;
  if (ascii::iends_with(word, "ilog")) {
    std::string_view rest = word.substr(0, word.size() - 4);
    // A bare ILOG counts 0: it interpolates nothing between its ends.
    if (rest.empty()) return Shortcut{Kind::Interpolate, 0, true};
    if (std::optional<uint64_t> n = scan::parse_count(rest))
      return Shortcut{Kind::Interpolate, *n, true};
    return std::nullopt;
  }
  if (ascii::iends_with(word, "log")) {
    std::optional<uint64_t> n = scan::parse_count(word.substr(0, word.size() - 3));
    if (!n) return std::nullopt;
    return Shortcut{Kind::Interpolate, *n, true};
  }
  std::string_view rest = word.substr(0, word.size() - 1);
  if (rest.empty()) {
    switch (ascii::lower(word[0])) {
      case 'r':
        return Shortcut{Kind::Repeat, 1};
      case 'i':
        return Shortcut{Kind::Interpolate, 1};
      case 'j':
        return Shortcut{Kind::Jump, 1};
      default:
        return std::nullopt;
    }
  }
  char letter = ascii::lower(word.back());
  if (letter == 'm') {
    std::optional<double> x = scan::parse_float(rest);
    if (!x) return std::nullopt;
    return Shortcut{.kind = Kind::Multiply, .factor = *x};
  }
  Kind kind;
  switch (letter) {
    case 'r':
      kind = Kind::Repeat;
      break;
    case 'i':
      kind = Kind::Interpolate;
      break;
    case 'j':
      kind = Kind::Jump;
      break;
    default:
      return std::nullopt;
  }
  std::optional<uint64_t> n = scan::parse_count(rest);
  if (!n) return std::nullopt;
  return Shortcut{kind, *n};
}

std::string_view Values::text() const {
  Tokens tokens = card->tokens();
  size_t stop = std::min(end, tokens.size());
  if (start >= stop) return {};
  size_t from = tokens[start].start, to = tokens[stop - 1].end();
  return ascii::trim(card->text().substr(from, to - from));
}

std::vector<uint32_t> Values::word_tokens() const {
  std::vector<uint32_t> out;
  for (size_t i : words_of(*this))
    out.push_back(static_cast<uint32_t>(i));
  return out;
}

std::vector<std::string> Values::words() const {
  std::vector<std::string> out;
  for (size_t i : words_of(*this))
    out.emplace_back(card->token_text(i));
  return out;
}

std::expected<Expanded, ReadError> Values::expand() const {
  RealTokens words = words_of(*this);
  return expand_tokens(*card, words, words.bound());
}

std::expected<ValueCount, ReadError> Values::count() const {
  return count_tokens(*card, words_of(*this));
}

namespace values {

namespace {

// The bits of |x| up to its highest set one.
int bit_width(unsigned __int128 x) {
  uint64_t high = static_cast<uint64_t>(x >> 64);
  return high ? 128 - __builtin_clzll(high) : std::bit_width(static_cast<uint64_t>(x));
}

// (a × (parts − i) + b × i) / parts, worked out exactly on the ends' significands and rounded
// once: a whole-number step from whole ends gives whole numbers, and any other value lies
// within a unit in the last place of the exact one, where a step of floats drifts (and near 0
// loses every digit).
double linear(double a, double b, uint64_t parts, uint64_t i) {
  constexpr double kWhole = 9007199254740992.0;  // 2^53: every whole number up to it is a float
  if (a == std::trunc(a) && b == std::trunc(b) && std::fabs(a) <= kWhole &&
      std::fabs(b) <= kWhole) {
    auto ia = static_cast<int64_t>(a), diff = static_cast<int64_t>(b) - ia;
    auto n = static_cast<int64_t>(parts);
    if (diff % n == 0) return static_cast<double>(ia + static_cast<int64_t>(i) * (diff / n));
  }
  // Each end as m × 2^e with a 53-bit m; an end of 0 takes the other's exponent.
  int ea = 0, eb = 0;
  __int128 ma = static_cast<int64_t>(std::ldexp(std::frexp(a, &ea), 53));
  __int128 mb = static_cast<int64_t>(std::ldexp(std::frexp(b, &eb), 53));
  ea -= 53;
  eb -= 53;
  if (a == 0) ea = eb;
  if (b == 0) eb = ea;
  // Both terms below 2^85; the larger exponent is lifted by 40 bits, so that their sum stays
  // below 2^126 and any bits the smaller one loses lie 90 bits below the larger one's top.
  __int128 ta = ma * static_cast<__int128>(parts - i), tb = mb * static_cast<__int128>(i);
  int e = std::max(ea, eb) - 40;
  // Moved by multiplying and dividing: a sanitizer flags the shift of a negative term.
  auto aligned = [e](__int128 t, int et) -> __int128 {
    if (et >= e) return t * (__int128{1} << (et - e));
    return e - et < 100 ? t / (__int128{1} << (e - et)) : 0;
  };
  __int128 sum = aligned(ta, ea) + aligned(tb, eb);
  if (sum == 0) return 0.0;
  bool negative = sum < 0;
  auto size = negative ? -static_cast<unsigned __int128>(sum) : static_cast<unsigned __int128>(sum);
  // The quotient keeps at least 67 bits, and its lowest bit set for any remainder: converting it
  // rounds once, as the exact quotient would round.
  int lift = std::max(0, 100 - bit_width(size));
  size <<= lift;
  unsigned __int128 quotient = size / parts;
  if (quotient * parts != size) quotient |= 1;
  double v = std::ldexp(static_cast<double>(quotient), e - lift);
  return negative ? -v : v;
}

}  // namespace

double interpolated(double a, double b, uint64_t n, uint64_t i, bool log) {
  double q = static_cast<double>(i) / static_cast<double>(n + 1);
  if (log) return a * std::pow(b / a, q);
  // Past the value limit, or from an end that is no finite number: a step of floats.
  if (n > kMaxValues || !std::isfinite(a) || !std::isfinite(b)) return q * (b - a) + a;
  return linear(a, b, n + 1, i);
}

std::expected<Expanded, ReadError> expand(const Card& card, std::span<const uint32_t> tokens,
                                          OtherWords words) {
  check_indices(card, tokens);
  return expand_tokens(card, tokens, tokens.size(), words);
}

std::expected<ValueCount, ReadError> count(const Card& card, std::span<const uint32_t> tokens,
                                           OtherWords words) {
  check_indices(card, tokens);
  return count_tokens(card, tokens, words);
}

std::expected<std::vector<Picked>, ReadError> pick(const Card& card,
                                                   std::span<const uint32_t> tokens,
                                                   std::span<const uint64_t> positions,
                                                   OtherWords words) {
  check_indices(card, tokens);
  Pick sink{positions, {}, 0, 0, std::nullopt};
  if (std::expected<void, ReadError> r = run(card, tokens, sink, words); !r) return propagate(r);
  return std::move(sink.out);
}

std::expected<std::vector<KeywordEntry>, ReadError> keyword_entries(
    const Card& card, size_t start, std::span<const std::string_view> keywords, Between* between) {
  Tokens tokens = card.tokens();
  std::vector<KeywordEntry> entries;
  // The last non-trivia token of the open entry; an entry ends just after it.
  size_t last = 0;
  long depth = 0;
  bool open = false;
  // A comment or `&` between a keyword and its first value is no part of the values.
  auto close = [&] {
    if (entries.empty()) return;
    Values& values = entries.back().values;
    values.end = last + 1;
    values.start = skip_trivia(tokens, values.start, values.end);
  };
  size_t n = tokens.size();
  // A keyword's values start after its `=`; an item's successor after it. The walk goes on
  // from there: the tokens an item took (a million pairs of a material) are not walked again.
  size_t resume = 0;
  for (size_t i = skip_trivia(tokens, start, n); i < n;
       i = skip_trivia(tokens, std::max(i + 1, resume), n)) {
    Token t = tokens[i];
    std::string_view text = text_of(card.text(), t);
    auto match = keywords.end();
    if (depth == 0 && t.kind == TokenKind::Word)
      match = std::find_if(keywords.begin(), keywords.end(),
                           [&](std::string_view k) { return ascii::iequals(text, k); });
    if (match == keywords.end()) {
      // A keyword's first value is its own whatever it reads as.
      bool first_value = open && last < entries.back().values.start;
      if (between && depth == 0 && !first_value) {
        std::optional<size_t> running;
        if (open) running = entries.back().index;
        size_t past = between->item(card, i, running);
        if (past > i) {
          close();
          open = false;
          resume = past;
          continue;
        }
      }
      if (!open)
        return token_error(card, i, i + 1, ErrorCode::BeforeAnyKeyword, {std::string(text)});
      if (t.kind == TokenKind::LParen) ++depth;
      if (t.kind == TokenKind::RParen) --depth;
      last = i;
      continue;
    }
    size_t p = static_cast<size_t>(match - keywords.begin());
    for (const KeywordEntry& e : entries)
      if (e.index == p)
        return token_error(card, i, i + 1, ErrorCode::KeywordTwice, {ascii::to_upper(e.name)});
    close();
    size_t next = skip_trivia(tokens, i + 1, tokens.size());
    size_t values_start =
        next < tokens.size() && tokens[next].kind == TokenKind::Equals ? next + 1 : i + 1;
    entries.push_back({text, Values{&card, values_start, values_start}, p, i});
    open = true;
    last = values_start - 1;
    resume = values_start;
  }
  if (open) close();
  return entries;
}

}  // namespace values

}  // namespace quarvel
