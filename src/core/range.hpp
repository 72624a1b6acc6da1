#pragma once

#include <cstddef>
#include <span>

#include "syntax/token.hpp"

namespace quarvel {

// A half-open range [start, end) of a card's token indices; `end` may lie past the tokens.
struct TokenRange {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const TokenRange&, const TokenRange&) = default;
};

// The first token at or after i and below limit that is neither a comment nor `&`; limit when
// there is none.
inline size_t skip_trivia(std::span<const Token> tokens, size_t i, size_t limit) {
  while (i < limit && tokens[i].is_trivia())
    ++i;
  return i;
}

}  // namespace quarvel
