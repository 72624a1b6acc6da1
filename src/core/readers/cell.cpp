#include "core/readers/cell.hpp"

#include <algorithm>

#include "core/readers/values.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel::cell {

namespace {

bool text_is(const Card& card, size_t i, std::string_view word) {
  return ascii::iequals(card.token_text(i), word);
}

// The LIKE n BUT form, from the token after `LIKE`.
void like_form(const Card& card, size_t after_like, CellLayout& out) {
  Tokens tokens = card.tokens();
  size_t n = tokens.size();
  out.geometry = {n, n};
  out.params = {n, n};
  size_t like = skip_trivia(tokens, after_like, n);
  if (like == n) return;
  out.like_token = like;
  out.like = scan::int_at(card, like);
  size_t but = skip_trivia(tokens, like + 1, n);
  bool has_but = but < n && text_is(card, but, "but");
  if (has_but) out.params.start = skip_trivia(tokens, but + 1, n);
  out.well_formed = out.id && out.like && has_but;
}

// The number of token `first` when it reads as one above 0. Always inline, as scan::int_at is.
[[gnu::always_inline]] inline std::optional<int64_t> id_at(const Card& card, size_t first) {
  std::optional<int64_t> id = scan::int_at(card, first);
  if (id && *id > 0) return id;
  return std::nullopt;
}

// layout(card) but for the density's value and the well-formed flag of a card in the plain
// form: where the parts lie. A reader of the parameters needs no more, and reading the
// density as a number would cost it more than finding the parameters.
CellLayout parts(const Card& card) {
  Tokens tokens = card.tokens();
  size_t n = tokens.size();
  CellLayout out;
  out.geometry = {n, n};
  out.params = {n, n};
  size_t first = skip_trivia(tokens, 0, n);
  if (first == n) return out;
  out.id = id_at(card, first);
  size_t second = skip_trivia(tokens, first + 1, n);
  if (second == n) return out;
  if (text_is(card, second, "like")) {
    like_form(card, second + 1, out);
    return out;
  }
  out.material_token = second;
  out.material = scan::int_at(card, second);
  size_t next = skip_trivia(tokens, second + 1, n);
  size_t geometry = next;
  if (out.material && *out.material != 0 && next < n) {
    out.density_token = next;
    geometry = skip_trivia(tokens, next + 1, n);
  }
  size_t params = geometry;
  while (params < n && tokens[params].kind != TokenKind::Word &&
         tokens[params].kind != TokenKind::Star)
    ++params;
  out.geometry = {geometry, params};
  out.params = {params, n};
  return out;
}

}  // namespace

std::optional<int64_t> id(const Card& card) {
  Tokens tokens = card.tokens();
  size_t first = skip_trivia(tokens, 0, tokens.size());
  if (first == tokens.size()) return std::nullopt;
  return id_at(card, first);
}

CellLayout layout(const Card& card) {
  CellLayout out = parts(card);
  // No material token: an empty card, a lone id, or the LIKE form, which parts settles.
  if (!out.material_token) return out;
  Tokens tokens = card.tokens();
  if (out.density_token)
    if (Token d = tokens[*out.density_token]; d.kind == TokenKind::Number)
      out.density = scan::parse_float(text_of(card.text(), d));
  bool expects_density = out.material && *out.material != 0;
  bool has_number =
      std::any_of(tokens.begin() + out.geometry.start, tokens.begin() + out.geometry.end,
                  [](const Token& t) { return t.kind == TokenKind::Number; });
  out.well_formed = out.id && out.material && !(expects_density && !out.density) && has_number;
  return out;
}

TokenRange param_range(const Card& card) {
  return parts(card).params;
}

bool is_array_shortcut(const Card& card, size_t index) {
  std::string_view t = card.token_text(index);
  if (ascii::iequals(t, "ilog")) return true;
  if (t.size() != 1) return false;
  char c = ascii::lower(t[0]);
  return c == 'i' || c == 'j' || c == 'm' || c == 'r';
}

ParamWalk::ParamWalk(const Card& card, TokenRange range)
    : tokens_(card.tokens()),
      card_(&card),
      i_(range.start),
      end_(std::min(range.end, tokens_.size())) {
}

std::optional<ParamWalk::Item> ParamWalk::next() {
  // Built in place and returned by name on every path: a ParamSpan copied into the result
  // costs more than reading it.
  std::optional<Item> item;
  size_t i = skip_trivia(tokens_, i_, end_);
  if (i >= end_) return item;
  size_t keyword = i;
  bool starred = false;
  if (tokens_[i].kind == TokenKind::Star) {
    keyword = skip_trivia(tokens_, i + 1, end_);
    if (keyword >= end_) {
      i_ = end_;  // a star with nothing after it ends the walk
      item.emplace(Stray{i});
      return item;
    }
    starred = true;
  }
  if (tokens_[keyword].kind != TokenKind::Word) {
    i_ = keyword + 1;
    item.emplace(Stray{keyword});
    return item;
  }
  ParamSpan& span = std::get<ParamSpan>(item.emplace(std::in_place_type<ParamSpan>));
  span.name = keyword;
  span.starred = starred;
  read_value(span);
  return item;
}

void ParamWalk::read_value(ParamSpan& span) {
  size_t keyword = span.name;
  auto empty_value = [&] {
    span.value = {end_, end_};
    i_ = end_;
  };
  size_t at = skip_trivia(tokens_, keyword + 1, end_);
  if (at >= end_) return empty_value();
  if (tokens_[at].kind == TokenKind::Colon) {
    at = skip_trivia(tokens_, at + 1, end_);
    if (at >= end_) return empty_value();
    if (tokens_[at].kind == TokenKind::Word) {
      span.particles = at;
      at = skip_trivia(tokens_, at + 1, end_);
      if (at >= end_) return empty_value();
    }
  }
  if (tokens_[at].kind == TokenKind::Equals) {
    at = skip_trivia(tokens_, at + 1, end_);
    if (at >= end_) return empty_value();
  }
  int64_t depth = 0;  // a card can hold more parentheses than an int counts
  bool array = false;
  size_t value_end = at;
  for (size_t k : RealTokens(tokens_, {at, end_})) {
    const Token& t = tokens_[k];
    if (t.kind == TokenKind::Word && depth < 1 && !(array && is_array_shortcut(*card_, k))) break;
    if (t.kind == TokenKind::Star && depth < 1) break;
    // Only a FILL value holds an array; the keyword is looked at once a `:` asks.
    if (t.kind == TokenKind::Colon && !array && ascii::iequals(card_->token_text(keyword), "fill"))
      array = true;
    if (t.kind == TokenKind::LParen) ++depth;
    if (t.kind == TokenKind::RParen) --depth;
    value_end = k + 1;
  }
  span.value = {at, value_end};
  i_ = std::max(value_end, keyword + 1);
}

ParamSpans param_spans(const Card& card, TokenRange range) {
  ParamSpans out;
  ParamWalk walk(card, range);
  while (std::optional<ParamWalk::Item> item = walk.next()) {
    if (ParamSpan* span = std::get_if<ParamSpan>(&*item))
      out.spans.push_back(*span);
    else
      out.strays.push_back(std::get<ParamWalk::Stray>(*item).token);
  }
  return out;
}

std::string slice_tokens(const Card& card, TokenRange range) {
  return std::string(Values{&card, range.start, range.end}.text());
}

CellParam to_param(const Card& card, const ParamSpan& span) {
  CellParam p;
  p.name = card.token_text(span.name);
  p.value = slice_tokens(card, span.value);
  if (span.particles) p.particles = std::string(card.token_text(*span.particles));
  p.name_token = span.name;
  p.value_range = span.value;
  p.starred = span.starred;
  return p;
}

std::vector<CellParam> params(const Card& card, TokenRange range) {
  std::vector<CellParam> out;
  ParamWalk walk(card, range);
  while (std::optional<ParamWalk::Item> item = walk.next())
    if (const ParamSpan* span = std::get_if<ParamSpan>(&*item))
      out.push_back(to_param(card, *span));
  return out;
}

ParamRefs param_refs(const Card& card, const CellParam& param) {
  ParamRefs out;
  bool fill = ascii::iequals(param.name, "fill");
  if (!fill && !ascii::iequals(param.name, "trcl")) return out;
  Tokens tokens = card.tokens();
  size_t n = tokens.size();
  auto is_colon = [&](size_t k) { return k < n && tokens[k].kind == TokenKind::Colon; };
  // The non-trivia token before k, or n when there is none.
  auto before = [&](size_t k) {
    while (k > 0)
      if (!tokens[--k].is_trivia()) return k;
    return n;
  };
  bool in_group = false;
  size_t group_size = 0, group_first = 0;
  for (size_t i : RealTokens(tokens, param.value_range)) {
    TokenKind kind = tokens[i].kind;
    if (kind == TokenKind::LParen) {
      in_group = true;
      group_size = 0;
    } else if (kind == TokenKind::RParen) {
      if (in_group && group_size == 1) out.transforms.push_back(group_first);
      in_group = false;
    } else if (kind == TokenKind::Number && in_group) {
      if (group_size++ == 0) group_first = i;
    } else if (kind == TokenKind::Number) {
      if (is_colon(skip_trivia(tokens, i + 1, n)) || is_colon(before(i))) continue;
      if (scan::int_at(card, i)) (fill ? out.universes : out.transforms).push_back(i);
    }
  }
  return out;
}

}  // namespace quarvel::cell
