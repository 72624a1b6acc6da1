/*
 * Reads and checks the geometry of a cell card. The walkers collect the terms that visit_geometry
 * reports: all of them with their token spans, or only the one at a given position.
 * geometry_problems checks the token sequence on its own with a small state machine and a stack of
 * open parentheses, collecting every problem it finds. A geometry of one all-zero token counts as
 * empty and has no problems.
 */
#include <algorithm>
#include <array>
#include <charconv>

#include "core/readers/cell.hpp"
#include "core/readers/message.hpp"
#include "core/text/ascii.hpp"

namespace quarvel {

std::string_view term_kind_word(TermKind kind) {
  static constexpr std::string_view kWords[] = {"surface", "complement", "lparen", "rparen",
                                                "union"};
  // Indexed by the enum's value, so the words follow TermKind's declared order.
  return kWords[static_cast<size_t>(kind)];
}

namespace cell {

// A complement target is a positive cell number written in digits only. `0`, `+3` and values
// beyond int64, which from_chars reports as out of range, give none.
std::optional<int64_t> complement_cell(std::string_view text) {
  if (text.empty() || !ascii::all_digits(text)) return std::nullopt;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || v <= 0) return std::nullopt;
  return v;
}

std::vector<std::pair<GeometryTerm, TokenRange>> walk_geometry_spans(const Card& card,
                                                                     TokenRange range) {
  std::vector<std::pair<GeometryTerm, TokenRange>> out;
  visit_geometry(card, range, [&](const TermAt& t) {
    std::string text(card.token_text(t.token));
    // A term spanning more than one token gets `#` put before its token text.
    if (t.span.end - t.span.start > 1) text.insert(0, 1, '#');
    out.push_back(
        {GeometryTerm{term_cell(card, t), std::move(text), term_surface(card, t), t.token, t.kind},
         t.span});
  });
  return out;
}

std::optional<TermAt> geometry_term_at(const Card& card, TokenRange range, size_t position) {
  // Walked a stretch at a time, so that the walk ends soon after the term: a stretch ends
  // after a real token that is no `#`, which would take the number after it.
  constexpr size_t kStretch = 4096;
  Tokens tokens = card.tokens();
  size_t end = std::min(range.end, tokens.size());
  std::optional<TermAt> out;
  size_t seen = 0;
  // `seen` counts terms across stretches, so position is a zero-based index over the whole range.
  // The loop stops after the stretch where the term was found.
  for (size_t from = range.start; from < end && !out;) {
    size_t to = std::min(from + kStretch, end);
    // Extends a stretch while its last token is trivia or `#`, so a `#` at the border is never cut
    // off from the number that follows it.
    while (to < end && (tokens[to - 1].is_trivia() || tokens[to - 1].kind == TokenKind::Hash))
      ++to;
    visit_geometry(card, {from, to}, [&](const TermAt& t) {
      if (seen++ == position) out = t;
    });
    from = to;
  }
  return out;
}

std::vector<GeometryTerm> walk_geometry(const Card& card, TokenRange range) {
  std::vector<GeometryTerm> out;
  for (auto& [term, span] : walk_geometry_spans(card, range))
    out.push_back(std::move(term));
  return out;
}

bool empty_geometry(const Card& card, TokenRange range) {
  RealTokens real(card, range);
  auto first = real.begin(), second = first;
  // Needs exactly one real token, so `0` and `000` are empty but `0 0` is not.
  if (first == real.end() || ++second != real.end()) return false;
  std::string_view text = card.token_text(*first);
  return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
}

std::vector<ReadError> geometry_problems(const Card& card, TokenRange range) {
  if (empty_geometry(card, range)) return {};
  Tokens tokens = card.tokens();
  size_t n = tokens.size(), limit = std::min(range.end, n);
  // Start expects an operand, at the beginning or after `(`. Operand follows a surface, a
  // complement or `)`, and Union follows `:`. Adjacent operands need no operator between them.
  enum class State { Start, Operand, Union } state = State::Start;
  // Open groups beyond the limit end the check, so the stack needs no more room than this.
  std::array<size_t, expr::kMaxNesting> open;
  size_t depth = 0;
  size_t last_colon = 0;
  std::vector<ReadError> out;
  auto report = [&](size_t first, size_t last, ErrorCode code, ErrorArgs args = {}) {
    out.push_back(error_over(card, first, last, code, std::move(args)));
  };
  auto dangling_colon = [&] { report(last_colon, last_colon + 1, ErrorCode::ColonWithoutRight); };
  size_t resume = 0;  // past the number a `#` took
  for (size_t i : RealTokens(tokens, range)) {
    if (i < resume) continue;
    TokenKind kind = tokens[i].kind;
    // Surface numbers are most of a geometry: tested ahead of the switch, they take one
    // well-predicted branch instead of an indirect jump.
    if (kind == TokenKind::Number) {
      if (!SurfaceRef::parse(card.token_text(i)))
        report(i, i + 1, ErrorCode::NotSurfaceRef, {std::string(card.token_text(i))});
      state = State::Operand;
      continue;
    }
    switch (kind) {
      case TokenKind::Hash: {
        // The number after `#` is looked for up to the card's end, not the range's limit, and
        // resume then skips it. A `(` after `#` is accepted only within the limit.
        size_t k = skip_trivia(tokens, i + 1, n);
        if (k < n && tokens[k].kind == TokenKind::Number) {
          if (!complement_cell(card.token_text(k)))
            report(i, k + 1, ErrorCode::NotComplement, {std::string(card.token_text(k))});
          resume = k + 1;
          state = State::Operand;
        } else if (k < limit && tokens[k].kind == TokenKind::LParen) {
          // The `(` is read next and sets the state.
        } else {
          report(i, i + 1, ErrorCode::BareHash);
          state = State::Operand;
        }
        break;
      }
      case TokenKind::LParen:
        // Deeper nesting ends the check at once, because `open` has no room for it; the problems
        // found so far are returned.
        if (depth == expr::kMaxNesting) {
          report(i, i + 1, ErrorCode::NestedTooDeep, {std::to_string(expr::kMaxNesting)});
          return out;
        }
        open[depth++] = i;
        state = State::Start;
        break;
      case TokenKind::RParen:
        if (state == State::Union) dangling_colon();
        // `()` with nothing between: the state is still Start from the `(`.
        if (state == State::Start && depth > 0)
          report(open[depth - 1], i + 1, ErrorCode::EmptyParens);
        if (depth > 0)
          --depth;
        else
          report(i, i + 1, ErrorCode::UnmatchedParen);
        state = State::Operand;
        break;
      case TokenKind::Colon:
        // A colon needs an operand on its left, so `: 1` and `(: 1` are reported. last_colon
        // remembers it in case no operand follows.
        if (state != State::Operand) report(i, i + 1, ErrorCode::ColonWithoutLeft);
        last_colon = i;
        state = State::Union;
        break;
      default:
        report(i, i + 1, ErrorCode::UnexpectedInGeometry, {std::string(card.token_text(i))});
        state = State::Operand;
        break;
    }
  }
  if (state == State::Union) dangling_colon();
  // Reports how many groups were left open, over the whole range.
  if (depth > 0) report(range.start, limit, ErrorCode::UnclosedParens, {std::to_string(depth)});
  return out;
}

}  // namespace cell

}  // namespace quarvel
