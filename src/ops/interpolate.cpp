#include "ops/interpolate.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/readers/range.hpp"
#include "core/readers/values.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel::ops {

namespace {

int64_t wrap_add(int64_t x, int64_t y) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
}

int64_t wrap_sub(int64_t x, int64_t y) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
}

int64_t wrap_mul(int64_t x, int64_t y) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
}

// A run from `a` in `n` interior steps of `step` (not 0), and the run the mapping should
// make of it: `fa` and `q`.
struct Stride {
  int64_t a, step, n, fa, q;

  int64_t interior(int64_t k) const { return wrap_add(a, wrap_mul(k, step)); }
  int64_t expected(int64_t k) const { return wrap_add(fa, wrap_mul(k, q)); }
  // The k in [1, n] whose interior value is x. Unique: n × |step| stays below 2^64.
  std::optional<int64_t> position(int64_t x) const {
    uint64_t dist = step > 0 ? static_cast<uint64_t>(x) - static_cast<uint64_t>(a)
                             : static_cast<uint64_t>(a) - static_cast<uint64_t>(x);
    uint64_t size = step > 0 ? static_cast<uint64_t>(step) : 0 - static_cast<uint64_t>(step);
    if (dist % size != 0) return std::nullopt;
    uint64_t k = dist / size;
    if (k < 1 || k > static_cast<uint64_t>(n)) return std::nullopt;
    return static_cast<int64_t>(k);
  }
};

int64_t wrap_neg(int64_t x) {
  return static_cast<int64_t>(0 - static_cast<uint64_t>(x));
}

// The new value of an id written with a sign: as `remap_token` moves it, the magnitude moves
// and the sign stays.
int64_t signed_map(const CardMapping& mapping, int64_t v) {
  return v < 0 ? wrap_neg(mapping(wrap_neg(v))) : mapping(v);
}

int64_t signed_write(CardMapping& mapping, int64_t v) {
  return v < 0 ? wrap_neg(mapping.write(wrap_neg(v))) : mapping.write(v);
}

// Whether the mapped interior values are fa + k × q for every k. Without walking all n
// steps: apart from a few exceptions (the ids of a table with either sign, and 0, which never
// moves) the mapping shifts an id by delta away from 0 (x + delta above it, x - delta below),
// so once the interior holds two ordinary ids the run must keep its step and its start's
// shift, and only the exceptions inside it remain to be checked.
bool stays(const Stride& run, const CardMapping& mapping) {
  const IdMapping& m = mapping.mapping();
  uint64_t exceptions = 2 * m.moved() + 1;
  if (static_cast<uint64_t>(run.n) <= exceptions + 1) {
    for (int64_t k = 1; k <= run.n; ++k)
      if (signed_map(mapping, run.interior(k)) != run.expected(k)) return false;
    return true;
  }
  int64_t delta = m.delta().value_or(0);
  int64_t first = run.interior(1), last = run.interior(run.n);
  bool above = std::min(first, last) > 0, below = std::max(first, last) < 0;
  // Ids on both sides of 0, or 0 itself, part ways under a shift.
  if (!above && !below && delta != 0) return false;
  if (run.q != run.step || run.fa != wrap_add(run.a, below ? wrap_neg(delta) : delta)) return false;
  auto holds = [&](int64_t x) {
    std::optional<int64_t> k = run.position(x);
    return !k || signed_map(mapping, x) == run.expected(*k);
  };
  if (!holds(0)) return false;
  bool all = true;
  m.for_each_moved([&](int64_t x, int64_t) { all = all && holds(x) && holds(wrap_neg(x)); });
  return all;
}

// The count of a shortcut word of digits and then `suffix` (`3I`, `2r`); none for anything
// else or a count beyond the i64 range.
std::optional<int64_t> shortcut_count(std::string_view text, char suffix) {
  if (text.size() < 2 || ascii::lower(text.back()) != suffix) return std::nullopt;
  std::string_view digits = text.substr(0, text.size() - 1);
  if (!ascii::all_digits(digits)) return std::nullopt;
  return scan::parse_int(digits);
}

// The factor of a multiplication word (`2M`, `-1m`); none for anything else.
std::optional<int64_t> multiplier(std::string_view text) {
  if (text.size() < 2 || ascii::lower(text.back()) != 'm') return std::nullopt;
  return scan::parse_int(text.substr(0, text.size() - 1));
}

// The positions (0 to n + 1, the ends included) whose mapped values may leave the line of
// their neighbours: the moved ids and 0 inside the run with the positions beside them, those
// where the run crosses 0 (an offset moves ids below it the other way), and those beside the
// ends. Between two of them every id shifts alike, so a shorter word carries them.
std::vector<int64_t> breaks(const Stride& run, const CardMapping& mapping) {
  std::vector<int64_t> at{0, 1, run.n, run.n + 1};
  auto near = [&](int64_t k) {
    for (int64_t j = k - 1; j <= k + 1; ++j)
      if (j >= 0 && j <= run.n + 1) at.push_back(j);
  };
  auto inside = [&](int64_t x) {
    if (std::optional<int64_t> k = run.position(x)) near(*k);
  };
  inside(0);
  mapping.mapping().for_each_moved([&](int64_t x, int64_t) {
    inside(x);
    inside(wrap_neg(x));
  });
  int64_t first = run.interior(1), last = run.interior(run.n);
  if ((first < 0) != (last < 0)) {
    __int128 k = -static_cast<__int128>(run.a) / run.step;
    near(static_cast<int64_t>(k));
    near(static_cast<int64_t>(k) + 1);
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

// Keeps the refusal of the first id, in document order, among positions [from, to] of the run
// that are not written. They shift alike, so a refused one lies at an end of them: the first
// when it is refused, else the first of those refused towards the last.
void refuse_unwritten(const Stride& run, int64_t from, int64_t to, CardMapping& mapping) {
  if (from > to || mapping.refusal()) return;
  auto refused = [&](int64_t k) {
    CardMapping probe = mapping;
    signed_write(probe, run.interior(k));
    return probe.refusal().has_value();
  };
  if (!refused(to) && !refused(from)) return;
  while (from < to && !refused(from)) {
    int64_t mid = from + (to - from) / 2;
    if (refused(mid))
      to = mid;
    else
      from = mid + 1;
  }
  signed_write(mapping, run.interior(from));
}

// The words that stand for the mapped interior of `run` (its start already mapped, in `fa`)
// before the end `b`: each stretch of two or more positions that stays in line after the last
// value written is an interpolation word, its count before `word`'s own suffix (`I` or `i`),
// and every other value is written.
std::string split(const Stride& run, int64_t b, std::string_view word, CardMapping& mapping) {
  std::vector<int64_t> at = breaks(run, mapping);
  auto value = [&](int64_t k) {
    return k == 0           ? run.fa
           : k == run.n + 1 ? signed_map(mapping, b)
                            : signed_map(mapping, run.interior(k));
  };
  std::string_view suffix =
      word.substr(std::min(word.find_first_not_of("0123456789"), word.size()));
  std::string out;
  auto put = [&](std::string_view w) {
    if (!out.empty()) out += ' ';
    out += w;
  };
  auto written = [&](int64_t k) {
    char buf[24];
    int64_t v = signed_write(mapping, run.interior(k));
    put(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, v).ptr));
  };
  for (size_t p = 0; p + 1 < at.size();) {
    int64_t anchor = value(at[p]);
    size_t r = p + 1;
    auto in_line = [&](size_t q) {
      return value(at[q]) == wrap_add(anchor, wrap_mul(at[q] - at[p], run.step));
    };
    if (in_line(r))
      while (r + 1 < at.size() && in_line(r + 1))
        ++r;
    // A lone value between two written ones reads better written too.
    int64_t gap = at[r] - at[p] - 1;
    if (gap == 1) {
      written(at[p] + 1);
    } else if (gap > 1) {
      refuse_unwritten(run, at[p] + 1, at[r] - 1, mapping);
      put(std::to_string(gap) + std::string(suffix));
    }
    if (at[r] != run.n + 1) written(at[r]);
    p = r;
  }
  return out;
}

}  // namespace

std::optional<int64_t> interp_count(std::string_view text) {
  return shortcut_count(text, 'i');
}

std::optional<TokenEdit> interpolate(size_t token, std::string_view word, int64_t n, int64_t a,
                                     int64_t b, CardMapping& mapping) {
  if (n <= 0) return std::nullopt;
  __int128 parts = static_cast<__int128>(n) + 1;
  __int128 diff = wrap_sub(b, a);
  if (diff % parts != 0) return std::nullopt;
  int64_t step = static_cast<int64_t>(diff / parts);
  // a == b: every value is a, and the mapped ones all fa.
  if (step == 0) return std::nullopt;
  int64_t fa = signed_map(mapping, a);
  __int128 d = wrap_sub(signed_map(mapping, b), fa);
  if (d % parts == 0 && stays(Stride{a, step, n, fa, static_cast<int64_t>(d / parts)}, mapping))
    return std::nullopt;
  if (static_cast<uint64_t>(n) > values::kMaxValues) return std::nullopt;
  return TokenEdit(static_cast<uint32_t>(token),
                   split(Stride{a, step, n, fa, 0}, b, word, mapping));
}

namespace {

// Whether the nearest real token before or after token i, over the whole card, is a `:`: the
// bound of a lattice range such as `0:2`.
bool beside_colon(Tokens tokens, size_t i) {
  for (size_t j = i; j-- > 0;)
    if (!tokens[j].is_trivia()) {
      if (tokens[j].kind == TokenKind::Colon) return true;
      break;
    }
  size_t next = skip_trivia(tokens, i + 1, tokens.size());
  return next < tokens.size() && tokens[next].kind == TokenKind::Colon;
}

}  // namespace

void walk_ids(const Card& card, size_t start, size_t end, bool skip_parens, bool fill,
              IdWalk& walk) {
  Tokens tokens = card.tokens();
  // The interpolation word waiting for the id after it; `token` past the tokens when none.
  struct Pending {
    size_t token;
    int64_t n = 0, a = 0;
    bool live() const { return token != std::numeric_limits<size_t>::max(); }
  };
  const Pending none{std::numeric_limits<size_t>::max()};
  int64_t depth = 0, last = 0;
  bool in_brackets = false, after_number = false;
  Pending pending = none;
  for (size_t i = start; i < std::min(end, tokens.size()); ++i) {
    const Token& t = tokens[i];
    if (t.is_trivia()) continue;
    if (t.kind == TokenKind::LParen) {
      ++depth;
      continue;
    }
    if (t.kind == TokenKind::RParen) {
      --depth;
      continue;
    }
    std::string_view text = card.token_text(i);
    if (text.find('[') != std::string_view::npos) {
      in_brackets = true;
      continue;
    }
    if (text.find(']') != std::string_view::npos) {
      in_brackets = false;
      continue;
    }
    // A bare `I` is the one shortcut among ids that lexes as a word.
    bool bare = t.kind == TokenKind::Word && ascii::iequals(text, "i");
    if ((t.kind != TokenKind::Number && !bare) || in_brackets || (skip_parens && depth > 0) ||
        beside_colon(tokens, i))
      continue;
    if (std::optional<int64_t> n = bare ? 1 : interp_count(text)) {
      if (after_number) pending = Pending{i, *n, last};
    } else if (std::optional<int64_t> b = scan::parse_int(text)) {
      last = *b;
      after_number = true;
      if (pending.live()) walk.interpolation(pending.token, pending.n, pending.a, *b);
      pending = none;
    } else if (pending.live() || !after_number) {
      after_number = false;
      pending = none;
    } else if (std::optional<int64_t> n = shortcut_count(text, 'r'); n && *n > 0) {
      // A repeat of the id before it, which an interpolation after it starts from.
    } else if (std::optional<int64_t> x = fill ? multiplier(text) : std::nullopt) {
      int64_t product;
      if (__builtin_mul_overflow(last, *x, &product)) {
        after_number = false;
        continue;
      }
      walk.multiplied(i, last, *x, product);
      last = product;
    } else {
      after_number = false;
    }
  }
}

void interpolation_edits(const Card& card, size_t start, size_t end, bool skip_parens, bool fill,
                         CardMapping& mapping, std::vector<TokenEdit>& edits) {
  struct Edits final : IdWalk {
    const Card& card;
    CardMapping& mapping;
    std::vector<TokenEdit>& edits;
    Edits(const Card& c, CardMapping& m, std::vector<TokenEdit>& e)
        : card(c), mapping(m), edits(e) {}

    void interpolation(size_t token, int64_t n, int64_t a, int64_t b) override {
      if (std::optional<TokenEdit> edit =
              interpolate(token, card.token_text(token), n, a, b, mapping))
        edits.push_back(std::move(*edit));
    }
    // The word multiplies the new universe before it; where that does not give the new
    // product, the product is written in its place.
    void multiplied(size_t token, int64_t last, int64_t factor, int64_t product) override {
      int64_t carried;
      if (__builtin_mul_overflow(signed_map(mapping, last), factor, &carried) ||
          carried != signed_map(mapping, product))
        edits.push_back(TokenEdit(static_cast<uint32_t>(token),
                                  std::to_string(signed_write(mapping, product))));
    }
  } walk(card, mapping, edits);
  walk_ids(card, start, end, skip_parens, fill, walk);
}

}  // namespace quarvel::ops
