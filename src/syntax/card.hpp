#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "syntax/kind.hpp"
#include "syntax/token.hpp"

namespace quarvel {

// The slot of a card not yet placed in a syntax tree.
inline constexpr uint32_t kNoSlot = std::numeric_limits<uint32_t>::max();

// Token offsets are u32, so a card text holds at most 4 GiB - 1 bytes.
inline constexpr size_t kMaxCardBytes = std::numeric_limits<uint32_t>::max();

// Whether a text of `len` bytes fits in one card.
constexpr bool fits_card(size_t len) {
  return len <= kMaxCardBytes;
}

namespace buffer {

// A card's own bytes and tokens keep, in the 24 bytes before them, three fields: the room they
// have, so that a card growing at its end, one appended entry at a time, is copied only when it
// outgrows it; for bytes their version, for tokens the long lengths they index; and the items
// given up at the buffer's start (below 2^32; a removal near the start moves what comes before
// it, not what comes after), with, for tokens, the bias of their starts above them.
inline constexpr size_t kHeader = 3 * sizeof(uint64_t);
enum Field : size_t { kRoom = 0, kVersionOrLongs = 1, kFrontAndBias = 2 };

inline uint64_t field(const void* p, Field f) {
  uint64_t n;
  std::memcpy(&n, static_cast<const char*>(p) - kHeader + f * sizeof n, sizeof n);
  return n;
}

}  // namespace buffer

// Names one text of a card: its bytes' address and size, and their version, 0 while the card
// borrows bytes that are never written, else a number that no other text of the process has
// had, taken at each change of the bytes.
struct TextMark {
  const char* text = nullptr;
  size_t size = 0;
  uint64_t version = 0;
  friend bool operator==(const TextMark&, const TextMark&) = default;
};

// The exact text of one card and its tokens. A card made by the parser borrows its bytes and
// tokens from storage its syntax tree keeps alive; it takes a copy of its own the first time
// it is changed. A card made from a text owns its bytes from the start.
class Card {
 public:
  Card() = default;
  // Lexes `text` for `kind`. Throws std::length_error for a text of 4 GiB or more.
  Card(std::string_view text, CardKind kind);
  // A card over bytes and tokens that outlive it (the parser's storage), with the marks the
  // lexer saw while writing them. Tokens that index long lengths (`longs`, which need not
  // outlive the card) are copied with them.
  static Card borrowing(std::string_view text, std::span<const PackedToken> tokens,
                        std::span<const uint32_t> longs, CardKind kind, TokenMarks marks);

  Card(const Card& other);  // a deep copy that owns its bytes
  Card& operator=(const Card& other);
  // Moves are inline: a parse moves every card once into its slot.
  Card(Card&& other) noexcept
      : text_(std::exchange(other.text_, nullptr)),
        tokens_(std::exchange(other.tokens_, nullptr)),
        text_len_(std::exchange(other.text_len_, 0)),
        token_count_(std::exchange(other.token_count_, 0)),
        slot_(other.slot_),
        kind_(other.kind_),
        marks_(other.marks_),
        owns_text_(std::exchange(other.owns_text_, false)),
        owns_tokens_(std::exchange(other.owns_tokens_, false)) {}
  Card& operator=(Card&& other) noexcept {
    if (this != &other) {
      release();
      new (this) Card(std::move(other));
    }
    return *this;
  }
  ~Card() { release(); }

  std::string_view text() const { return {text_, text_len_}; }
  Tokens tokens() const { return {tokens_, token_count_, longs(), bias()}; }
  uint32_t slot() const { return slot_; }
  bool has_unknown() const { return marks_.unknown; }
  // Whether a token is a comment or `&` (see TokenMarks).
  bool has_trivia() const { return marks_.trivia; }
  CardKind kind() const { return kind_; }
  // The card's text as it is now: what is read from it once can be kept for as long as the
  // mark stays the same.
  TextMark mark() const { return {text_, text_len_, version()}; }

  // The bytes of token i. Throws std::out_of_range for an index beyond the tokens. Inline:
  // the checks call it for nearly every token they read.
  std::string_view token_text(size_t i) const {
    if (i >= token_count_) [[unlikely]]
      throw_token_index();
    Token t = tokens()[i];
    return text().substr(t.start, t.len());
  }

  // Replaces token i's bytes; later tokens move. Kinds stay as they were (no re-lex).
  void set_token_text(size_t i, std::string_view text);
  // Replaces several tokens' bytes in one pass. The edits must name tokens in strictly
  // ascending order (std::invalid_argument otherwise): no edit is ever dropped.
  void rewrite_tokens(std::span<const TokenEdit> edits);
  // Throws what rewrite_tokens would throw for `edits`, changing nothing.
  void check_edits(std::span<const TokenEdit> edits) const;
  // Replaces the byte range [start, end) and lexes again the lines the new bytes touch.
  void splice(size_t start, size_t end, std::string_view text);

  // A copy that keeps borrowing what this card borrows; for a syntax tree that keeps the
  // same storage alive.
  Card share() const;

 private:
  friend class Cst;
  void set_slot(uint32_t slot) { slot_ = slot; }
  // rewrite_tokens of edits check_edits has passed.
  void write_tokens(std::span<const TokenEdit> edits);
  uint64_t version() const;
  void adopt(char* text, size_t len);
  // The long lengths its own tokens index; none for borrowed tokens, which never index any.
  const uint32_t* longs() const {
    return owns_tokens_
               ? reinterpret_cast<const uint32_t*>(buffer::field(tokens_, buffer::kVersionOrLongs))
               : nullptr;
  }
  // How far the kept token starts run ahead of the offsets; none for borrowed tokens.
  uint32_t bias() const {
    return owns_tokens_ ? static_cast<uint32_t>(buffer::field(tokens_, buffer::kFrontAndBias) >> 32)
                        : 0;
  }
  void adopt_tokens(PackedToken* tokens, size_t count);
  // Takes `tokens`, packed into a buffer of its own.
  void store(std::span<const Token> tokens);
  void free_owned();
  [[noreturn]] static void throw_token_index();
  void own_tokens();
  void relex();
  // Puts `text` in place of the bytes [start, end): in the card's own buffer when it has room,
  // so that an entry taken out or added at the end moves only the bytes after it.
  void put_bytes(size_t start, size_t end, std::string_view text);
  void relex_lines(size_t start, size_t end, int64_t shift);
  // Whether the line holding offset `at` lexes word by word up to `at`: it is neither a comment
  // line nor a data card's possible label line, and holds no `$` before `at`.
  bool words_only(size_t at) const;
  // The same, known from the token before `at` alone, and known to hold however the bytes from
  // `at` on change: a word or mark on the line of `at`, past the line's first byte and no
  // possible label name. False when that does not settle it.
  bool words_before(size_t at) const;
  void relex_words(size_t start, size_t end, int64_t shift);
  // Tokens [from, to) replaced by `lexed` and the tokens after them moved by `shift` bytes.
  void replace_tokens(size_t from, size_t to, std::span<const Token> lexed, int64_t shift);
  void release() {
    if (owns_text_ || owns_tokens_) free_owned();
    text_ = nullptr;
    tokens_ = nullptr;
    owns_text_ = owns_tokens_ = false;
  }

  const char* text_ = nullptr;
  PackedToken* tokens_ = nullptr;
  uint32_t text_len_ = 0;
  uint32_t token_count_ = 0;
  uint32_t slot_ = kNoSlot;
  CardKind kind_ = CardKind::Blank;
  TokenMarks marks_;
  bool owns_text_ = false;
  bool owns_tokens_ = false;
};

template <class Range>
bool any_unknown(const Range& tokens) {
  return TokenMarks::of(tokens).unknown;
}

}  // namespace quarvel
