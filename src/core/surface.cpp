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

// A mnemonic of one to three bytes as one number: its bytes, lower-cased, and its length.
constexpr uint32_t key_of(std::string_view lower_name) {
  uint32_t key = static_cast<uint32_t>(lower_name.size()) << 24;
  for (size_t i = 0; i < lower_name.size(); ++i)
    key |= static_cast<uint32_t>(static_cast<uint8_t>(lower_name[i])) << (8 * i);
  return key;
}

struct Row {
  uint32_t key;
  Arity arity;
};

constexpr Row kArities[] = {
    {key_of("p"), at_least(4)},     {key_of("s"), listed(4)},       {key_of("x"), listed(2, 4, 6)},
    {key_of("y"), listed(2, 4, 6)}, {key_of("z"), listed(2, 4, 6)}, {key_of("px"), listed(1)},
    {key_of("py"), listed(1)},      {key_of("pz"), listed(1)},      {key_of("so"), listed(1)},
    {key_of("cx"), listed(1)},      {key_of("cy"), listed(1)},      {key_of("cz"), listed(1)},
    {key_of("sx"), listed(2)},      {key_of("sy"), listed(2)},      {key_of("sz"), listed(2)},
    {key_of("kx"), listed(2, 3)},   {key_of("ky"), listed(2, 3)},   {key_of("kz"), listed(2, 3)},
    {key_of("tx"), listed(6)},      {key_of("ty"), listed(6)},      {key_of("tz"), listed(6)},
    {key_of("sq"), listed(10)},     {key_of("gq"), listed(10)},     {key_of("c/x"), listed(3)},
    {key_of("c/y"), listed(3)},     {key_of("c/z"), listed(3)},     {key_of("k/x"), listed(4, 5)},
    {key_of("k/y"), listed(4, 5)},  {key_of("k/z"), listed(4, 5)},  {key_of("rpp"), listed(6)},
    {key_of("sph"), listed(1, 4)},  {key_of("rcc"), listed(7)},     {key_of("ell"), listed(7)},
    {key_of("trc"), listed(8)},     {key_of("box"), listed(9, 12)}, {key_of("rec"), listed(10, 12)},
    {key_of("rhp"), span(7, 15)},   {key_of("hex"), span(7, 15)},   {key_of("wed"), listed(12)},
    {key_of("arb"), listed(30)},
};

const Arity* arity_of(std::string_view mnemonic) {
  if (mnemonic.empty() || mnemonic.size() > 3) return nullptr;
  char lower[3];
  for (size_t i = 0; i < mnemonic.size(); ++i)
    lower[i] = ascii::lower(mnemonic[i]);
  uint32_t key = key_of({lower, mnemonic.size()});
  for (const Row& row : kArities)
    if (row.key == key) return &row.arity;
  return nullptr;
}

// A Number token that reads as a number without any shortcut.
bool plain_number(const Card& card, size_t i) {
  return card.tokens()[i].kind == TokenKind::Number &&
         scan::parse_float(card.token_text(i)).has_value();
}

}  // namespace

SurfaceLayout layout(const Card& card) {
  SurfaceLayout out;
  std::span<const Token> tokens = card.tokens();
  size_t n = tokens.size();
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
  if (std::optional<int64_t> id = scan::int_at(card, i); id && *id >= 1) out.id = id;

  size_t next = tokens::next_real(card, i + 1);
  if (next == n) return out;
  size_t mnemonic = next;
  if (tokens[next].kind == TokenKind::Number) {
    mnemonic = tokens::next_real(card, next + 1);
    if (mnemonic == n || tokens[mnemonic].kind != TokenKind::Word) return out;
    out.transform_token = next;
    out.transform = scan::int_at(card, next);
  } else if (tokens[next].kind != TokenKind::Word) {
    return out;
  }
  out.mnemonic_token = mnemonic;
  out.coeff_start = tokens::next_real(card, mnemonic + 1);
  out.well_formed = out.id.has_value() && out.coeff_start < n;
  return out;
}

std::optional<std::vector<uint32_t>> coeff_tokens(const Card& card, size_t start) {
  std::vector<uint32_t> out;
  for (size_t i : RealTokens(card, {start, card.tokens().size()})) {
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
  if (!count) return tokens::problem_over(card, std::move(count.error()));
  if (!layout.mnemonic_token) return std::nullopt;
  std::optional<std::string> message =
      arity_problem(card.token_text(*layout.mnemonic_token), count->size);
  if (!message) return std::nullopt;
  return TokenProblem{layout.coeff_start, n, std::move(*message)};
}

std::optional<std::string> arity_problem(std::string_view mnemonic, uint64_t count) {
  const Arity* arity = arity_of(mnemonic);
  if (!arity || arity->accepts(count)) return std::nullopt;
  return ascii::to_upper(mnemonic) + " takes " + arity->shown() +
         (arity->singular() ? " coefficient" : " coefficients") + ", not " + std::to_string(count);
}

}  // namespace quarvel::surface
