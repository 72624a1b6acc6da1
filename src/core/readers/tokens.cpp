/*
 * Widens a reader's byte-span error to whole token boundaries on its card, for use by readers such
 * as surface.
 */
#include "core/readers/tokens.hpp"

#include <algorithm>
#include <utility>

namespace quarvel::tokens {

ReadError over_tokens(const Card& card, ReadError error) {
  Tokens tokens = card.tokens();
  auto first = std::find_if(tokens.begin(), tokens.end(),
                            [&](const Token& t) { return t.end() > error.start; });
  auto last = std::find_if(tokens.rbegin(), tokens.rend(),
                           [&](const Token& t) { return t.start < error.end; });
  // s is the first token ending after the span's start, and e is one past the last token starting
  // before its end.
  size_t s = static_cast<size_t>(first - tokens.begin());
  size_t e = static_cast<size_t>(tokens.rend() - last);
  // The max keeps the range from being inverted when the span lies between tokens.
  Span span = token_span(card, s, std::max(s, e));
  error.start = span.start;
  error.end = span.end;
  return error;
}

}  // namespace quarvel::tokens
