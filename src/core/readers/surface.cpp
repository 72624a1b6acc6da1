/*
 * Places the parts of a surface card and checks its coefficients. layout walks the leading real
 * tokens once, recording the star, number, transform and mnemonic as token indices; transform_of
 * and periodic_with split the transform number by its sign. coeffs reads the coefficients directly
 * when every token is a plain number and otherwise expands shortcuts through Values. coeff_problem
 * only counts the values, then checks the count against kArities, which is looked up through a
 * slot table that is built at compile time.
 */
#include "core/readers/surface.hpp"

#include <array>
#include <iterator>

#include "core/model/idmap.hpp"
#include "core/readers/message.hpp"
#include "core/readers/propagate.hpp"
#include "core/readers/range.hpp"
#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel::surface {

namespace {

// The coefficient counts one mnemonic takes, and how a message shows them.
struct Arity {
  // Listed accepts exactly one of the first `size` counts, Span an inclusive range, AtLeast any
  // count from its lowest up.
  enum class Form : uint8_t { Listed, Span, AtLeast };
  Form form;
  std::array<uint8_t, 3> counts;  // Listed: the counts; Span: lowest, highest; AtLeast: lowest
  uint8_t size;                   // how many of `counts` a Listed arity uses

  bool accepts(uint64_t c) const {
    switch (form) {
      case Form::Span:
        return c >= counts[0] && c <= counts[1];
      case Form::AtLeast:
        return c >= counts[0];
      default:
        // Only the first `size` counts are compared, so the zero padding in unused slots never
        // accepts a count of 0.
        for (uint8_t i = 0; i < size; ++i)
          if (c == counts[i]) return true;
        return false;
    }
  }

  // "1", "2 or 3", "2, 4 or 6", "7 to 15", "at least 4".
  std::string shown() const {
    switch (form) {
      case Form::Span:
        return std::to_string(counts[0]) + " to " + std::to_string(counts[1]);
      case Form::AtLeast:
        return "at least " + std::to_string(counts[0]);
      default: {
        std::string out = std::to_string(counts[0]);
        for (uint8_t i = 1; i < size; ++i)
          out += (i + 1 == size ? " or " : ", ") + std::to_string(counts[i]);
        return out;
      }
    }
  }

  // Only listed(1) is singular; arity_problem uses it to choose the OneCoefficient message over
  // the general count message.
  bool singular() const { return form == Form::Listed && size == 1 && counts[0] == 1; }
};

constexpr Arity listed(uint8_t a) {
  return {Arity::Form::Listed, {a, 0, 0}, 1};
}
constexpr Arity listed(uint8_t a, uint8_t b) {
  return {Arity::Form::Listed, {a, b, 0}, 2};
}
constexpr Arity listed(uint8_t a, uint8_t b, uint8_t c) {
  return {Arity::Form::Listed, {a, b, c}, 3};
}
constexpr Arity span(uint8_t lo, uint8_t hi) {
  return {Arity::Form::Span, {lo, hi, 0}, 2};
}
constexpr Arity at_least(uint8_t lo) {
  return {Arity::Form::AtLeast, {lo, 0, 0}, 1};
}

struct Row {
  constexpr Row(std::string_view mnemonic, Arity arity)
      : key(ascii::folded_key(mnemonic)), arity(arity) {}
  uint64_t key;  // the mnemonic's ascii::folded_key
  Arity arity;
};

// A mnemonic with no row here has no known arity, and arity_problem accepts any count for it. Row
// indices must fit the int8_t entries of kSlots.
constexpr Row kArities[] = {
    {"p", at_least(4)},     {"s", listed(4)},     {"x", listed(2, 4, 6)}, {"y", listed(2, 4, 6)},
    {"z", listed(2, 4, 6)}, {"px", listed(1)},    {"py", listed(1)},      {"pz", listed(1)},
    {"so", listed(1)},      {"cx", listed(1)},    {"cy", listed(1)},      {"cz", listed(1)},
    {"sx", listed(2)},      {"sy", listed(2)},    {"sz", listed(2)},      {"kx", listed(2, 3)},
    {"ky", listed(2, 3)},   {"kz", listed(2, 3)}, {"tx", listed(6)},      {"ty", listed(6)},
    {"tz", listed(6)},      {"sq", listed(10)},   {"gq", listed(10)},     {"c/x", listed(3)},
    {"c/y", listed(3)},     {"c/z", listed(3)},   {"k/x", listed(4, 5)},  {"k/y", listed(4, 5)},
    {"k/z", listed(4, 5)},  {"rpp", listed(6)},   {"sph", listed(1, 4)},  {"rcc", listed(7)},
    {"ell", listed(7)},     {"trc", listed(8)},   {"box", listed(9, 12)}, {"rec", listed(10, 12)},
    {"rhp", span(7, 15)},   {"hex", span(7, 15)}, {"wed", listed(12)},    {"arb", listed(30)},
};

// Every surface card looks its mnemonic up, and mnemonics change from card to card: a slot
// found by hashing the key, one comparison, mispredicts far less than a search. The
// multiplier is the first of a fixed sequence that gives every row a slot of its own.
constexpr size_t kSlotBits = 8;

// The product wraps modulo 2^64, and its top kSlotBits bits give a slot in [0, 256).
constexpr size_t slot_of(uint64_t key, uint64_t multiplier) {
  return static_cast<size_t>((key * multiplier) >> (64 - kSlotBits));
}

// Each candidate is odd because of the `| 1`. Two rows with the same folded key share a slot under
// every multiplier, so such a table would leave this search with nothing to find.
constexpr uint64_t kMultiplier = [] {
  // Candidates from a linear congruential sequence: close multipliers would give close slots.
  for (uint64_t m = 0x9e3779b97f4a7c15u;;
       m = (m * 6364136223846793005u + 1442695040888963407u) | 1) {
    std::array<bool, size_t{1} << kSlotBits> taken{};
    bool distinct = true;
    for (const Row& row : kArities) {
      size_t slot = slot_of(row.key, m);
      // Every row still marks its slot after a clash, so the check covers the whole table and does
      // not stop early.
      distinct = distinct && !taken[slot];
      taken[slot] = true;
    }
    if (distinct) return m;
  }
}();

// The row of each slot, or -1.
constexpr auto kSlots = [] {
  // Empty slots hold -1, so a lookup that lands in one returns nullptr.
  std::array<int8_t, size_t{1} << kSlotBits> slots{};
  slots.fill(-1);
  for (size_t i = 0; i < std::size(kArities); ++i)
    slots[slot_of(kArities[i].key, kMultiplier)] = static_cast<int8_t>(i);
  return slots;
}();

const Arity* arity_of(std::string_view mnemonic) {
  uint64_t key = ascii::folded_key(mnemonic);
  int8_t row = kSlots[slot_of(key, kMultiplier)];
  // Several keys can share a slot, so the key comparison turns away an unknown mnemonic that lands
  // in some row's slot.
  if (row < 0 || kArities[row].key != key) return nullptr;
  return &kArities[row].arity;
}

// A Number token that reads as a number without any shortcut.
bool plain_number(const Card& card, size_t i) {
  return card.tokens()[i].kind == TokenKind::Number &&
         scan::parse_float(card.token_text(i)).has_value();
}

}  // namespace

SurfaceLayout layout(const Card& card) {
  SurfaceLayout out;
  Tokens tokens = card.tokens();
  size_t n = tokens.size();
  // Each early return leaves coeff_start at the token count, which means no coefficients.
  out.coeff_start = n;
  size_t i = tokens::next_real(card, 0);
  if (i == n) return out;
  if (tokens[i].kind == TokenKind::Star) {
    out.reflective = true;
    out.star_token = i;
    i = tokens::next_real(card, i + 1);
    if (i == n) return out;
  }
  out.id_token = i;
  std::string_view number = card.token_text(i);
  // The `+` is recorded from the text even when the number does not read as a valid id.
  out.white = number.starts_with('+');
  // A zero, a negative or a non-integer leaves id empty while id_token still marks the place.
  if (std::optional<int64_t> id = scan::int_at(card, i); id && *id >= 1) out.id = id;

  size_t next = tokens::next_real(card, i + 1);
  if (next == n) return out;
  size_t mnemonic = next;
  // A number after the id is a transform only when a Word follows it. In `1 2 px 3`, `2` is the
  // transform and `px` the mnemonic; in `1 2 3` no mnemonic is found.
  if (tokens[next].kind == TokenKind::Number) {
    mnemonic = tokens::next_real(card, next + 1);
    if (mnemonic == n || tokens[mnemonic].kind != TokenKind::Word) return out;
    out.transform_token = next;
    // transform stays empty when its token does not read as an integer, while transform_token is
    // still set.
    out.transform = scan::int_at(card, next);
  } else if (tokens[next].kind != TokenKind::Word) {
    return out;
  }
  out.mnemonic_token = mnemonic;
  out.coeff_start = tokens::next_real(card, mnemonic + 1);
  // The coefficients themselves are not read here; that is left to coeffs and coeff_problem.
  out.well_formed = out.id.has_value() && out.coeff_start < n;
  return out;
}

std::optional<int64_t> transform_of(const SurfaceLayout& layout) {
  // A transform of 0 counts as a transform and not as periodic.
  if (layout.transform && *layout.transform >= 0) return layout.transform;
  return std::nullopt;
}

std::optional<int64_t> periodic_with(const SurfaceLayout& layout) {
  // A transform of -3 names surface 3.
  if (layout.transform && *layout.transform < 0) return wrapping_abs(*layout.transform);
  return std::nullopt;
}

std::optional<std::vector<uint32_t>> coeff_tokens(const Card& card, size_t start) {
  std::vector<uint32_t> out;
  for (size_t i : RealTokens(card, {start, card.tokens().size()})) {
    // A single shortcut or non-number token makes the whole list fall back to expansion in coeffs.
    if (!plain_number(card, i)) return std::nullopt;
    out.push_back(static_cast<uint32_t>(i));
  }
  return out;
}

std::expected<std::vector<double>, ReadError> coeffs(const Card& card, size_t start) {
  // Fast path: each plain token is parsed once, with no shortcut state kept.
  if (std::optional<std::vector<uint32_t>> plain = coeff_tokens(card, start)) {
    std::vector<double> out;
    out.reserve(plain->size());
    for (uint32_t i : *plain)
      out.push_back(*scan::parse_float(card.token_text(i)));
    return out;
  }
  // Repeats, interpolations, multiples and jumps are expanded here, and an expansion error is
  // handed on unchanged.
  std::expected<Expanded, ReadError> expanded = Values{&card, start, card.tokens().size()}.expand();
  if (!expanded) return propagate(expanded);
  std::vector<double> out;
  out.reserve(expanded->size());
  for (const std::optional<double>& v : *expanded)
    out.push_back(v.value_or(0.0));
  return out;
}

std::optional<ReadError> coeff_problem(const Card& card, const SurfaceLayout& layout) {
  size_t n = card.tokens().size();
  // Counted, not expanded: a short repeat word must not make the check allocate its values.
  std::expected<ValueCount, ReadError> count = Values{&card, layout.coeff_start, n}.count();
  if (!count) return tokens::over_tokens(card, std::move(count.error()));
  // The readability check above comes first, so a card without a mnemonic still reports a
  // coefficient list it cannot read.
  if (!layout.mnemonic_token) return std::nullopt;
  std::optional<Fault> fault = arity_problem(card.token_text(*layout.mnemonic_token), count->size);
  if (!fault) return std::nullopt;
  // The error covers every token from the first coefficient to the end of the card.
  return error_over(card, layout.coeff_start, n, fault->code, std::move(fault->args));
}

std::optional<Fault> arity_problem(std::string_view mnemonic, uint64_t count) {
  const Arity* arity = arity_of(mnemonic);
  // For `s` with a count of 3: listed(4) refuses it and is not singular, so the result is
  // CoefficientCount with {"S", "4", "3"}.
  if (!arity || arity->accepts(count)) return std::nullopt;
  if (arity->singular())
    return Fault{ErrorCode::OneCoefficient, {ascii::to_upper(mnemonic), std::to_string(count)}};
  return Fault{ErrorCode::CoefficientCount,
               {ascii::to_upper(mnemonic), arity->shown(), std::to_string(count)}};
}

}  // namespace quarvel::surface
