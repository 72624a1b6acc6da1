/*
 * Maps a severity to its word and a card's token range to a byte span.
 */
#include "core/diagnostic.hpp"

#include <algorithm>

namespace quarvel {

std::string_view severity_word(Severity s) {
  return s == Severity::Error ? "error" : "warning";
}

Span token_span(const Card& card, size_t first, size_t last) {
  std::span<const Token> tokens = card.tokens();
  size_t n = tokens.size(), stop = std::min(last, n);
  if (first < stop) return {tokens[first].start, tokens[stop - 1].end()};
  // An empty range gives a zero-width span at `first`, or at the text's end.
  size_t at = first < n ? tokens[first].start : card.text().size();
  return {at, at};
}

}  // namespace quarvel
