/*
 * Reads scalar parameter values and transform specifications from card tokens, and writes a
 * transform back as text. scalar insists on exactly one real token, which read_float and read_int
 * then convert. read_trcl takes either a bare transform number or one parenthesised group. For a
 * group, paren_group finds its `)` and transform_group turns the tokens inside into a numbered or
 * inline transform. Failures come back as ReadErrors over the offending tokens, except a list
 * given to paren_group that does not begin at `(`, which throws.
 */
#include "core/readers/param.hpp"

#include <algorithm>
#include <stdexcept>

#include <boost/container/small_vector.hpp>

#include "core/readers/affine.hpp"
#include "core/readers/message.hpp"
#include "core/readers/propagate.hpp"
#include "core/readers/range.hpp"
#include "core/readers/values.hpp"
#include "core/text/ascii.hpp"
#include "core/text/numtext.hpp"
#include "core/text/scan.hpp"

namespace quarvel {

namespace {

// A numbered transform must be an integer of at least 1, so `0`, `-2` and `1.5` are refused.
std::expected<TransformSpec, ReadError> transform_number(const Card& card, size_t tok) {
  if (std::optional<int64_t> id = scan::int_at(card, tok); id && *id >= 1)
    return TransformSpec{TransformSpec::Number{*id}};
  return token_error(card, tok, tok + 1, ErrorCode::TransformNumber,
                     {std::string(card.token_text(tok))});
}

}  // namespace

// Numbered transforms print their id bare; inline ones print `(v v ...)`. A space goes before
// every value but the first, since out holds only `(` until one is written.
std::string TransformSpec::text() const {
  if (const Number* n = std::get_if<Number>(&form)) return std::to_string(n->id);
  std::string out = "(";
  for (double v : std::get<Inline>(form).values) {
    if (out.size() > 1) out += ' ';
    out += numtext::plain(v);
  }
  return out + ")";
}

namespace param {

std::expected<size_t, ReadError> scalar(const Card& card, std::string_view name, size_t start,
                                        size_t end) {
  RealTokens real(card, {start, end});
  if (real.begin() == real.end())
    return token_error(card, start, end, ErrorCode::NoValue, {std::string(name)});
  // All real tokens are walked to find the last, so the OneValue error spans the whole value: `3 4
  // 5` is reported as one span.
  size_t first = *real.begin(), last = first;
  for (size_t i : real)
    last = i;
  if (last != first)
    return token_error(card, first, last + 1, ErrorCode::OneValue,
                       {std::string(name), std::string(Values{&card, first, last + 1}.text())});
  return first;
}

std::expected<double, ReadError> read_float(const Card& card, std::string_view name, size_t start,
                                            size_t end) {
  std::expected<size_t, ReadError> tok = scalar(card, name, start, end);
  if (!tok) return propagate(tok);
  // The token kind is checked before parse_float is tried.
  if (card.tokens()[*tok].kind == TokenKind::Number)
    if (std::optional<double> v = scan::parse_float(card.token_text(*tok))) return *v;
  return token_error(card, *tok, *tok + 1, ErrorCode::ValueNotNumber,
                     {std::string(name), std::string(card.token_text(*tok))});
}

std::expected<int64_t, ReadError> read_int(const Card& card, std::string_view name, size_t start,
                                           size_t end) {
  std::expected<size_t, ReadError> tok = scalar(card, name, start, end);
  if (!tok) return propagate(tok);
  if (std::optional<int64_t> v = scan::int_at(card, *tok)) return *v;
  return token_error(card, *tok, *tok + 1, ErrorCode::ValueNotInteger,
                     {std::string(name), std::string(card.token_text(*tok))});
}

// Splits list at commas and compares each trimmed piece case-insensitively, so `n, P` names `p`.
// An empty piece, as in `n,,p` or an empty list, matches only a particle that trims to empty.
bool names_particle(std::string_view list, std::string_view particle) {
  particle = ascii::trim(particle);
  for (size_t from = 0;;) {
    size_t comma = list.find(',', from);
    std::string_view piece =
        list.substr(from, comma == std::string_view::npos ? list.npos : comma - from);
    if (ascii::iequals(ascii::trim(piece), particle)) return true;
    if (comma == std::string_view::npos) return false;
    from = comma + 1;
  }
}

std::expected<TransformSpec, ReadError> read_trcl(const Card& card, size_t start, size_t end,
                                                  bool degrees) {
  Tokens tokens = card.tokens();
  // A valid TRCL has at most 15 tokens: `(`, 13 values and `)`.
  boost::container::small_vector<uint32_t, 16> list;
  for (size_t i : RealTokens(tokens, {start, end}))
    list.push_back(static_cast<uint32_t>(i));
  if (list.empty()) return token_error(card, start, end, ErrorCode::NoValue, {"TRCL"});
  if (tokens[list[0]].kind == TokenKind::LParen) {
    std::expected<Group, ReadError> group = paren_group(card, list, degrees);
    if (!group) return propagate(group);
    // Anything after the group, as in `(1 2 3) 4`, is refused.
    if (group->used < list.size())
      return token_error(card, list[group->used], list.back() + 1, ErrorCode::AfterTrcl,
                         {std::string(card.token_text(list[group->used]))});
    return std::move(group->spec);
  }
  // Without a group, exactly one token is allowed.
  if (list.size() != 1) return token_error(card, list[0], list.back() + 1, ErrorCode::TrclForm);
  return transform_number(card, list[0]);
}

// Finds the first `)` after the leading `(` and returns the transform read from the tokens between
// them. It also returns used, the number of list entries consumed through the `)`: for `( 1 2 3 )
// x`, used is 5. A `(` before the `)` is nested and refused. A list shorter than two, or one with
// no `)`, is unclosed.
std::expected<Group, ReadError> paren_group(const Card& card, std::span<const uint32_t> list,
                                            bool degrees) {
  check_indices(card, list);
  Tokens tokens = card.tokens();
  if (!list.empty() && tokens[list[0]].kind != TokenKind::LParen)
    throw std::logic_error("param::paren_group: the list does not begin at `(`");
  auto unclosed = [&] {
    // An empty list has no token to point at, so the error covers tokens [0, 0).
    return list.empty()
               ? token_error(card, 0, 0, ErrorCode::TransformUnclosed)
               : token_error(card, list.front(), list.back() + 1, ErrorCode::TransformUnclosed);
  };
  if (list.size() < 2) return unclosed();
  for (size_t k = 1; k < list.size(); ++k) {
    TokenKind kind = tokens[list[k]].kind;
    if (kind == TokenKind::LParen)
      return token_error(card, list[k], list[k] + 1, ErrorCode::TransformNested);
    if (kind == TokenKind::RParen) {
      std::expected<TransformSpec, ReadError> spec =
          transform_group(card, list.subspan(1, k - 1), list[0], list[k] + 1, degrees);
      if (!spec) return propagate(spec);
      return Group{std::move(*spec), k + 1};
    }
  }
  return unclosed();
}

std::expected<TransformSpec, ReadError> transform_group(const Card& card,
                                                        std::span<const uint32_t> inner,
                                                        size_t open, size_t close_end,
                                                        bool degrees) {
  check_indices(card, inner);
  if (inner.empty()) return token_error(card, open, close_end, ErrorCode::TransformEmpty);
  // A single token is read as a transform number, not as a one-value inline transform.
  if (inner.size() == 1) return transform_number(card, inner[0]);
  // Every token is checked before the count, but values are kept only for a count that
  // reads, so a long group costs no memory.
  bool keep = affine::accepts_count(inner.size());
  std::vector<double> values;
  if (keep) values.reserve(inner.size());
  Tokens tokens = card.tokens();
  for (uint32_t tok : inner) {
    std::optional<double> v;
    if (Token t = tokens[tok]; t.kind == TokenKind::Number)
      v = scan::parse_float(text_of(card.text(), t));
    if (!v)
      return token_error(card, tok, tok + 1, ErrorCode::TransformNotNumber,
                         {std::string(card.token_text(tok))});
    if (keep) values.push_back(*v);
  }
  // The count is refused only after every token has parsed, so a bad value is reported ahead of a
  // wrong count.
  if (!keep)
    return token_error(card, open, close_end, ErrorCode::TransformCount,
                       {std::to_string(inner.size())});
  return TransformSpec{TransformSpec::Inline{std::move(values), degrees}};
}

}  // namespace param

}  // namespace quarvel
