/*
 * Reads surface cards: layout walks the leading tokens (an optional reflecting `*`, the id, an
 * optional transform number, the mnemonic) and records where the coefficients start. coeffs turns
 * the coefficients into doubles. It takes a direct path when every token is a plain number and
 * otherwise expands shortcuts through Values. coeff_problem counts the coefficients without
 * expanding them and hands the count to arity_problem, which checks it against the mnemonic's
 * Arity from arity_of and words a message when the count is not accepted.
 */
#include "core/surface.hpp"

#include <array>

#include "core/ascii.hpp"
#include "core/propagate.hpp"
#include "core/range.hpp"
#include "core/scan.hpp"
#include "core/tokens.hpp"
#include "core/values.hpp"

namespace quarvel::surface {

namespace {

// The coefficient counts one mnemonic takes, and how a message shows them.
struct Arity {
  enum class Form : uint8_t { Listed, Span, AtLeast };
  Form form;
  std::array<uint8_t, 3> counts;  // Listed: the counts; Span: lowest, highest; AtLeast: lowest
  uint8_t size;                   // how many of `counts` a Listed arity uses

  // A Listed arity compares only its first `size` counts, so the zero padding of listed(4), {4, 0,
  // 0}, never accepts a count of 0.
  bool accepts(uint64_t c) const {
    switch (form) {
      case Form::Span:
        return c >= counts[0] && c <= counts[1];
      case Form::AtLeast:
        return c >= counts[0];
      default:
        for (uint8_t i = 0; i < size; ++i)
          if (c == counts[i]) return true;
        return false;
    }
  }

  // "1", "2 or 3", "2, 4 or 6", "7 to 15", "at least 4".
  std::string shown() const {
    switch (form) {
      case Form::Span:
        // Span shows its two bounds; the `size` of 2 that span() stores is never read here.
        return std::to_string(counts[0]) + " to " + std::to_string(counts[1]);
      case Form::AtLeast:
        return "at least " + std::to_string(counts[0]);
      default: {
        // For listed(2, 4, 6): "2", then i = 1 adds ", 4", and i = 2, the last, adds " or 6",
        // giving "2, 4 or 6".
        std::string out = std::to_string(counts[0]);
        for (uint8_t i = 1; i < size; ++i)
          out += (i + 1 == size ? " or " : ", ") + std::to_string(counts[i]);
        return out;
      }
    }
  }

  // True only for an arity of exactly one count, 1, so the message says "coefficient" rather than
  // "coefficients".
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

// A switch rather than a table to search: every surface card looks its mnemonic up, and the
// compiler turns the cases into a few comparisons.
std::optional<Arity> arity_of(std::string_view mnemonic) {
  // The card's mnemonic and every case label go through the same ascii::folded_key. A mnemonic
  // with no case gets no arity, and arity_problem then reports nothing.
  switch (ascii::folded_key(mnemonic)) {
    case ascii::folded_key("p"):
      return at_least(4);
    case ascii::folded_key("s"):
      return listed(4);
    case ascii::folded_key("x"):
    case ascii::folded_key("y"):
    case ascii::folded_key("z"):
      return listed(2, 4, 6);
    case ascii::folded_key("px"):
    case ascii::folded_key("py"):
    case ascii::folded_key("pz"):
    case ascii::folded_key("so"):
    case ascii::folded_key("cx"):
    case ascii::folded_key("cy"):
    case ascii::folded_key("cz"):
      return listed(1);
    case ascii::folded_key("sx"):
    case ascii::folded_key("sy"):
    case ascii::folded_key("sz"):
      return listed(2);
    case ascii::folded_key("kx"):
    case ascii::folded_key("ky"):
    case ascii::folded_key("kz"):
      return listed(2, 3);
    case ascii::folded_key("tx"):
    case ascii::folded_key("ty"):
    case ascii::folded_key("tz"):
    case ascii::folded_key("rpp"):
      return listed(6);
    case ascii::folded_key("sq"):
    case ascii::folded_key("gq"):
      return listed(10);
    case ascii::folded_key("c/x"):
    case ascii::folded_key("c/y"):
    case ascii::folded_key("c/z"):
      return listed(3);
    case ascii::folded_key("k/x"):
    case ascii::folded_key("k/y"):
    case ascii::folded_key("k/z"):
      return listed(4, 5);
    case ascii::folded_key("sph"):
      return listed(1, 4);
    case ascii::folded_key("rcc"):
    case ascii::folded_key("ell"):
      return listed(7);
    case ascii::folded_key("trc"):
      return listed(8);
    case ascii::folded_key("box"):
      return listed(9, 12);
    case ascii::folded_key("rec"):
      return listed(10, 12);
    case ascii::folded_key("rhp"):
    case ascii::folded_key("hex"):
      return span(7, 15);
    case ascii::folded_key("wed"):
      return listed(12);
    case ascii::folded_key("arb"):
      return listed(30);
    default:
      return std::nullopt;
  }
}

// A Number token that reads as a number without any shortcut.
bool plain_number(const Card& card, size_t i) {
  // A Number token that parse_float rejects is not plain, which sends coeffs to the expanding
  // path.
  return card.tokens()[i].kind == TokenKind::Number &&
         scan::parse_float(card.token_text(i)).has_value();
}

}  // namespace

SurfaceLayout layout(const Card& card) {
  SurfaceLayout out;
  std::span<const Token> tokens = card.tokens();
  size_t n = tokens.size();
  // coeff_start stays at the token count on every early return, so a card cut short has no
  // coefficients to read.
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
  out.white = number.starts_with('+');
  // Only an integer of at least 1 becomes the id. A zero, a negative or a non-integer leaves it
  // empty, but the walk goes on, and well_formed ends up false.
  if (std::optional<int64_t> id = scan::int_at(card, i); id && *id >= 1) out.id = id;

  size_t next = tokens::next_real(card, i + 1);
  if (next == n) return out;
  size_t mnemonic = next;
  // A number after the id is a transform only when a Word follows it: in `1 5 px 3`, 5 is the
  // transform, px the mnemonic, and coefficients start at `3`.
  if (tokens[next].kind == TokenKind::Number) {
    mnemonic = tokens::next_real(card, next + 1);
    if (mnemonic == n || tokens[mnemonic].kind != TokenKind::Word) return out;
    out.transform_token = next;
    // A Number token that is not an integer, such as `5.5`, sets transform_token but leaves
    // transform empty.
    out.transform = scan::int_at(card, next);
  } else if (tokens[next].kind != TokenKind::Word) {
    return out;
  }
  out.mnemonic_token = mnemonic;
  out.coeff_start = tokens::next_real(card, mnemonic + 1);
  // Well formed needs a valid id and at least one real token after the mnemonic.
  out.well_formed = out.id.has_value() && out.coeff_start < n;
  return out;
}

std::optional<std::vector<uint32_t>> coeff_tokens(const Card& card, size_t start) {
  std::vector<uint32_t> out;
  for (size_t i : RealTokens(card, {start, card.tokens().size()})) {
    // The first token that is not a plain number gives none for the whole list.
    if (!plain_number(card, i)) return std::nullopt;
    out.push_back(static_cast<uint32_t>(i));
  }
  return out;
}

std::expected<std::vector<double>, ReadError> coeffs(const Card& card, size_t start) {
  if (std::optional<std::vector<uint32_t>> plain = coeff_tokens(card, start)) {
    std::vector<double> out;
    out.reserve(plain->size());
    for (uint32_t i : *plain)
      out.push_back(*scan::parse_float(card.token_text(i)));
    return out;
  }
  // Expansion errors are passed on unchanged.
  std::expected<Expanded, ReadError> expanded = Values{&card, start, card.tokens().size()}.expand();
  if (!expanded) return propagate(expanded);
  std::vector<double> out;
  out.reserve(expanded->size());
  for (const std::optional<double>& v : *expanded)
    out.push_back(v.value_or(0.0));
  return out;
}

std::optional<TokenProblem> coeff_problem(const Card& card, const SurfaceLayout& layout) {
  size_t n = card.tokens().size();
  // Counted, not expanded: a short repeat word must not make the check allocate its values.
  std::expected<ValueCount, ReadError> count = Values{&card, layout.coeff_start, n}.count();
  // A count error is reported before the mnemonic is looked at; a card without a mnemonic has no
  // arity check.
  if (!count) return tokens::problem_over(card, std::move(count.error()));
  if (!layout.mnemonic_token) return std::nullopt;
  std::optional<std::string> message =
      arity_problem(card.token_text(*layout.mnemonic_token), count->size);
  if (!message) return std::nullopt;
  // The problem spans every token from the first coefficient to the card's end.
  return TokenProblem{layout.coeff_start, n, std::move(*message)};
}

std::optional<std::string> arity_problem(std::string_view mnemonic, uint64_t count) {
  std::optional<Arity> arity = arity_of(mnemonic);
  if (!arity || arity->accepts(count)) return std::nullopt;
  // For `pz` with 2 coefficients this gives "PZ takes 1 coefficient, not 2".
  return ascii::to_upper(mnemonic) + " takes " + arity->shown() +
         (arity->singular() ? " coefficient" : " coefficients") + ", not " + std::to_string(count);
}

}  // namespace quarvel::surface
