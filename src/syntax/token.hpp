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

// One lexical unit of a card: a byte range of the card's text, never a copy of it. 7 bytes:
// tokens are the largest part of a parse, and unaligned reads cost nothing here. A length below
// 512 KiB is kept in the token; a longer one, which only a card of 512 KiB or more can hold, is
// kept once in a process-wide table of lengths that the token names.
struct [[gnu::packed]] Token {
  uint32_t start;

  Token() = default;
  Token(uint32_t start, uint32_t len, TokenKind kind) : start(start), kind(kind) { set_len(len); }

  uint32_t len() const { return len_ & kLong ? long_length(len_ & ~kLong) : len_; }
  void set_len(uint32_t len) { len_ = len < kLong ? len : kLong | long_id(len); }
  uint32_t end() const { return start + len(); }
  // Comments and `&` carry no meaning for any reader.
  bool is_trivia() const { return kind == TokenKind::Comment || kind == TokenKind::Ampersand; }
  friend bool operator==(const Token&, const Token&) = default;

 private:
  static constexpr uint32_t kLong = uint32_t{1} << 19;
  // The id of a length of 512 KiB or more in the table, entered on first use.
  static uint32_t long_id(uint32_t len);
  static uint32_t long_length(uint32_t id);

  uint32_t len_ : 20;

 public:
  TokenKind kind : 4;
};
static_assert(sizeof(Token) == 7);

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
