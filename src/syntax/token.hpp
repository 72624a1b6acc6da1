#pragma once

#include <cstdint>
#include <string_view>

#include <boost/container/small_vector.hpp>

namespace quarvel {

enum class TokenKind : uint8_t {
  Number = 0,
  Word = 1,
  Colon = 2,
  Equals = 3,
  Star = 4,
  Hash = 5,
  LParen = 6,
  RParen = 7,
  Less = 8,
  Comment = 9,
  Ampersand = 10,
  Other = 11,
};

// One lexical unit of a card: a byte range of the card's text, never a copy of it. Packed to
// 9 bytes: tokens are the largest part of a parse, and unaligned reads cost nothing here.
struct [[gnu::packed]] Token {
  uint32_t start;
  uint32_t len;
  TokenKind kind;

  uint32_t end() const { return start + len; }
  // Comments and `&` carry no meaning for any reader.
  bool is_trivia() const { return kind == TokenKind::Comment || kind == TokenKind::Ampersand; }
  friend bool operator==(const Token&, const Token&) = default;
};
static_assert(sizeof(Token) == 9);

// Replacement texts of token rewrites are short: up to 24 bytes stay inline.
using SmallText = boost::container::small_vector<char, 24>;

// One in-place token rewrite: the token's index and its new text.
struct TokenEdit {
  uint32_t token;
  SmallText text;

  TokenEdit(uint32_t token, std::string_view text) : token(token), text(text.begin(), text.end()) {}
  std::string_view view() const { return {text.data(), text.size()}; }
};

}  // namespace quarvel
