#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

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

// One lexical unit of a card: a byte range of the card's text, never a copy of it.
struct Token {
  uint32_t start = 0;

  Token() = default;
  Token(uint32_t start, uint32_t len, TokenKind kind) : start(start), len_(len), kind(kind) {}

  uint32_t len() const { return len_; }
  void set_len(uint32_t len) { len_ = len; }
  uint32_t end() const { return start + len_; }
  // Comments and `&` carry no meaning for any reader.
  bool is_trivia() const { return kind == TokenKind::Comment || kind == TokenKind::Ampersand; }
  friend bool operator==(const Token&, const Token&) = default;

 private:
  uint32_t len_ = 0;

 public:
  TokenKind kind = TokenKind::Other;
};

// A token as a card keeps it, in 7 bytes: tokens are the largest part of a parse, and unaligned
// reads cost nothing here. A length below 512 KiB is kept in place; a longer one, which only a
// card of 512 KiB or more can hold, in that card's list of long lengths, which the token indexes
// (a card of at most 4 GiB holds far fewer than 2^19 such tokens).
struct [[gnu::packed]] PackedToken {
  static constexpr uint32_t kLong = uint32_t{1} << 19;

  uint32_t start;

  PackedToken() = default;
  // `t`, its length appended to `longs` when it is long.
  PackedToken(const Token& t, std::vector<uint32_t>& longs)
      : start(t.start),
        len_(t.len() < kLong ? t.len() : long_index(t.len(), longs)),
        kind(t.kind) {}

  bool is_long() const { return (len_ & kLong) != 0; }
  // The token, its long length read from `longs`, its start kept `bias` ahead.
  Token unpack(const uint32_t* longs, uint32_t bias) const {
    return {start - bias, is_long() ? longs[len_ & ~kLong] : len_, kind};
  }
  void set_len(uint32_t len, std::vector<uint32_t>& longs) {
    len_ = len < kLong ? len : long_index(len, longs);
  }

 private:
  // Appends `len` to `longs` and gives what the token keeps to name it. Out of line: the lexer
  // packs every token of a parse, and next to none is long.
  [[gnu::cold]] static uint32_t long_index(uint32_t len, std::vector<uint32_t>& longs);

  uint32_t len_ : 20;

 public:
  TokenKind kind : 4;
};
static_assert(sizeof(PackedToken) == 7);

// A card's tokens, read through the card's long lengths and the bias of their starts (kept
// starts run `bias` ahead of the offsets, modulo 2^32): each token is handed out whole, by
// value.
class Tokens {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Token;
    using difference_type = std::ptrdiff_t;
    using reference = Token;
    using pointer = void;

    iterator() = default;
    iterator(const PackedToken* at, const uint32_t* longs, uint32_t bias)
        : at_(at), longs_(longs), bias_(bias) {}
    Token operator*() const { return at_->unpack(longs_, bias_); }
    Token operator[](difference_type n) const { return at_[n].unpack(longs_, bias_); }
    iterator& operator++() { return ++at_, *this; }
    iterator operator++(int) { return {at_++, longs_, bias_}; }
    iterator& operator--() { return --at_, *this; }
    iterator operator--(int) { return {at_--, longs_, bias_}; }
    iterator& operator+=(difference_type n) { return at_ += n, *this; }
    iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend iterator operator+(iterator i, difference_type n) { return i += n; }
    friend iterator operator+(difference_type n, iterator i) { return i += n; }
    friend iterator operator-(iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(iterator a, iterator b) { return a.at_ - b.at_; }
    friend bool operator==(iterator a, iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(iterator a, iterator b) { return a.at_ <=> b.at_; }

   private:
    const PackedToken* at_ = nullptr;
    const uint32_t* longs_ = nullptr;
    uint32_t bias_ = 0;
  };
  using value_type = Token;

  Tokens() = default;
  Tokens(const PackedToken* data, size_t size, const uint32_t* longs, uint32_t bias = 0)
      : data_(data), size_(size), longs_(longs), bias_(bias) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Token operator[](size_t i) const { return data_[i].unpack(longs_, bias_); }
  Token front() const { return (*this)[0]; }
  Token back() const { return (*this)[size_ - 1]; }
  iterator begin() const { return {data_, longs_, bias_}; }
  iterator end() const { return {data_ + size_, longs_, bias_}; }
  std::reverse_iterator<iterator> rbegin() const { return std::reverse_iterator(end()); }
  std::reverse_iterator<iterator> rend() const { return std::reverse_iterator(begin()); }

 private:
  const PackedToken* data_ = nullptr;
  size_t size_ = 0;
  const uint32_t* longs_ = nullptr;
  uint32_t bias_ = 0;
};

// What a card's tokens hold that spares a reader of its text a search: one byte.
struct TokenMarks {
  bool unknown : 1 = false;  // a token of kind Other
  // A comment or `&`: a lexed card with neither holds no comment line and no continuation mark,
  // since every such line and every `&` lexes into one of them.
  bool trivia : 1 = false;

  void see(TokenKind kind) {
    unknown = unknown || kind == TokenKind::Other;
    trivia = trivia || kind == TokenKind::Comment || kind == TokenKind::Ampersand;
  }
  template <class Range>
  static TokenMarks of(const Range& tokens) {
    TokenMarks marks;
    for (const auto& t : tokens)
      marks.see(t.kind);
    return marks;
  }
};

// Replacement texts of token rewrites are short: up to 24 bytes stay inline.
using SmallText = boost::container::small_vector<char, 24>;

// One in-place token rewrite: the token's index and its new text.
struct TokenEdit {
  uint32_t token;
  SmallText text;

  TokenEdit(uint32_t token, std::string_view text) : token(token), text(text.begin(), text.end()) {}
  std::string_view view() const { return {text.data(), text.size()}; }
};

// A token rewrite whose new text lives elsewhere: how a card reads the edits it writes.
struct TokenText {
  uint32_t token;
  uint32_t len;
  const char* text;

  std::string_view view() const { return {text, len}; }
};

}  // namespace quarvel
