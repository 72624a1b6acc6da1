#pragma once

#include <algorithm>
#include <cstddef>

#include "core/model/diagnostic.hpp"
#include "core/readers/range.hpp"
#include "syntax/card.hpp"

namespace quarvel::tokens {

// The first token at or after `i` that is neither a comment nor `&`; the token count when
// there is none.
inline size_t next_real(const Card& card, size_t i) {
  size_t n = card.tokens().size();
  return skip_trivia(card.tokens(), std::min(i, n), n);
}

// A reader's error with its span widened to the tokens its byte span touches: from the first
// token that ends after the span's start to the last that starts before its end.
ReadError over_tokens(const Card& card, ReadError error);

}  // namespace quarvel::tokens
