#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>

#include "syntax/card.hpp"
#include "syntax/token.hpp"

namespace quarvel {

// A half-open range [start, end) of a card's token indices; `end` may lie past the tokens.
struct TokenRange {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const TokenRange&, const TokenRange&) = default;
};

// The bytes of `t` in `text`, the text of its card. A reader that reads many tokens takes the
// card's text and tokens once and reads them here: the card looks its tokens up anew each call.
inline std::string_view text_of(std::string_view text, Token t) {
  return text.substr(t.start, t.len());
}

// Token lists come from the caller's walk of this very card; anything else is a broken
// precondition, never a read past the tokens.
inline void check_indices(const Card& card, std::span<const uint32_t> list) {
  for (uint32_t i : list)
    if (i >= card.tokens().size()) throw std::out_of_range("token index beyond the card's tokens");
}

// The first token at or after i and below limit that is neither a comment nor `&`; limit when
// there is none.
inline size_t skip_trivia(Tokens tokens, size_t i, size_t limit) {
  while (i < limit && tokens[i].is_trivia())
    ++i;
  return i;
}

// The indices of the tokens of a range that are neither comments nor `&`, in order, walked
// without collecting them. The range is clamped to the tokens.
class RealTokens {
 public:
  RealTokens(Tokens tokens, TokenRange range)
      : tokens_(tokens),
        stop_(std::min(range.end, tokens.size())),
        start_(std::min(range.start, stop_)) {}
  RealTokens(const Card& card, TokenRange range) : RealTokens(card.tokens(), range) {}

  class iterator {
   public:
    iterator(Tokens tokens, size_t i, size_t stop)
        : tokens_(tokens), i_(skip_trivia(tokens, i, stop)), stop_(stop) {}
    size_t operator*() const { return i_; }
    iterator& operator++() {
      i_ = skip_trivia(tokens_, i_ + 1, stop_);
      return *this;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    Tokens tokens_;
    size_t i_, stop_;
  };

  iterator begin() const { return {tokens_, start_, stop_}; }
  iterator end() const { return {tokens_, stop_, stop_}; }
  // No more tokens than this are walked.
  size_t bound() const { return stop_ - start_; }

 private:
  Tokens tokens_;
  size_t stop_, start_;
};

}  // namespace quarvel
