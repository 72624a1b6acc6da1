#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "syntax/block.hpp"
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
// std::length_error when it does not.
void check_length(size_t len);

// Names one text of a card: its bytes' address and size, and their version: 0 while the card
// reads the bytes its syntax tree keeps, which live as long as the tree and are never written;
// else its block's version, which no other text of the process has had.
struct TextMark {
  const char* text = nullptr;
  size_t size = 0;
  uint64_t version = 0;
  friend bool operator==(const TextMark&, const TextMark&) = default;
};

class Card;

// What puts a card back as it was before one change, without allocating: the change notes here,
// before it writes over them, the bytes and tokens it replaces in place, and keeps the card's
// block alive when it moves the card to another. Card::undo reads it.
class CardUndo {
 public:
  CardUndo() = default;
  CardUndo(const CardUndo&) = delete;
  CardUndo& operator=(const CardUndo&) = delete;
  CardUndo(CardUndo&&) = default;
  CardUndo& operator=(CardUndo&&) = default;

  // What the change left as it was, at least: the card's bytes and its tokens before these
  // counts read as before it.
  size_t kept_bytes() const { return kept_bytes_; }
  size_t kept_tokens() const { return kept_tokens_; }

 private:
  friend class Card;
  uint32_t kept_bytes_ = 0;
  uint32_t kept_tokens_ = 0;
  // The card as it was, once the change began.
  bool began_ = false;
  const char* text_ = nullptr;
  const PackedToken* tokens_ = nullptr;
  uint32_t text_len_ = 0;
  uint32_t token_count_ = 0;
  uint32_t bias_ = 0;
  TokenMarks marks_;
  // The block the card read when the change moved it to another (null for the tree's storage).
  bool moved_ = false;
  BlockRef block_;
  // Bytes or tokens saved before they are written over: in place when few, as a change of a
  // word or two writes over; else in room of their own, taken before anything changes.
  template <class T, size_t N>
  class Saved {
   public:
    void save(const T* from, size_t n) {
      T* to = reinterpret_cast<T*>(inline_);
      if (n > N) {
        spill_ = std::make_unique_for_overwrite<T[]>(n);
        to = spill_.get();
      }
      if (n != 0) std::memcpy(to, from, n * sizeof(T));
      size_ = static_cast<uint32_t>(n);
    }
    const T* data() const { return size_ > N ? spill_.get() : reinterpret_cast<const T*>(inline_); }
    size_t size() const { return size_; }

   private:
    alignas(T) unsigned char inline_[N * sizeof(T)];
    std::unique_ptr<T[]> spill_;
    uint32_t size_ = 0;
  };
  // The bytes [start_, start_ + old_.size()), written over in place by `written_` bytes; the
  // text then started at `put_`.
  bool bytes_ = false;
  const char* put_ = nullptr;
  uint32_t start_ = 0;
  uint32_t written_ = 0;
  Saved<char, 32> old_;
  // The tokens [from_, from_ + window_.size()), written over in place by `lexed_` tokens, the
  // tokens then starting at `packed_`; the tokens after them (or, with `head_shifted_`, those
  // before them, the block's bias moved the other way) moved by `shift_` bytes.
  bool window_noted_ = false;
  const PackedToken* packed_ = nullptr;
  uint32_t from_ = 0;
  uint32_t lexed_ = 0;
  int64_t shift_ = 0;
  bool head_shifted_ = false;
  Saved<PackedToken, 8> window_;
};

// The exact text of one card and its tokens. A card made by the parser reads bytes and tokens
// from storage its syntax tree keeps alive. Once changed, it reads them from a block (see
// Block), which copies of the card share; a change to bytes another card reads goes to a new
// block first.
class Card {
 public:
  Card() = default;
  // Lexes `text` for `kind`. Throws std::length_error for a text of 4 GiB or more.
  Card(std::string_view text, CardKind kind);
  // A card over bytes and tokens that outlive it (the parser's storage), with the marks the
  // lexer saw while writing them. Tokens that index long lengths (`longs`, which need not
  // outlive the card) go with them to a block of the card's own.
  static Card borrowing(std::string_view text, std::span<const PackedToken> tokens,
                        std::span<const uint32_t> longs, CardKind kind, TokenMarks marks);

  // A copy that needs no syntax tree: it shares the original's block, or copies into one of
  // its own what the tree keeps.
  Card(const Card& other);
  Card& operator=(const Card& other);
  // Moves are inline: a parse moves every card once into its slot. The marks are taken before
  // anything else is written: set to their defaults, they would first read the byte they share
  // (kept bits), and a read of fresh memory maps the kernel's zero page, so that the write then
  // costs a second fault and a flush of every worker's TLB (a first rewrite moves a million
  // cards aside).
  Card(Card&& other) noexcept : marks_(other.marks_) { take(other); }
  Card& operator=(Card&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }
  ~Card() = default;

  std::string_view text() const { return {text_, text_len_}; }
  Tokens tokens() const {
    return block_ ? Tokens(tokens_, token_count_, block_->longs.data(), block_->bias)
                  : Tokens(tokens_, token_count_, nullptr);
  }
  uint32_t slot() const { return slot_; }
  bool has_unknown() const { return marks_.unknown; }
  // Whether a token is a comment or `&` (see TokenMarks).
  bool has_trivia() const { return marks_.trivia; }
  CardKind kind() const { return kind_; }
  // The card's text as it is now: what is read from it once can be kept for as long as the
  // mark stays the same.
  TextMark mark() const { return {text_, text_len_, block_ ? block_->version() : 0}; }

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
  // Replaces the byte range [start, end) and lexes again the lines the new bytes touch.
  void splice(size_t start, size_t end, std::string_view text);

  // The three changes above, each noting in `undo` (fresh) what puts the card back; a change
  // that throws has noted what it did so far. Writing in place where they would, they save
  // only the bytes and tokens they replace.
  void set_token_text(size_t i, std::string_view text, CardUndo& undo);
  void rewrite_tokens(std::span<const TokenEdit> edits, CardUndo& undo);
  void splice(size_t start, size_t end, std::string_view text, CardUndo& undo);
  // Puts the card back as it was before the change that `undo` noted, the last change made
  // to it since. Allocates nothing.
  void undo(CardUndo& undo) noexcept;

  // A copy that keeps reading what this card reads; for a syntax tree that keeps the same
  // storage alive.
  Card share() const;

 private:
  struct Sharing {};

 public:
  // share(), for a syntax tree that builds its slots in place.
  Card(const Card& other, Sharing);

 private:
  friend class Cst;
  friend class Rewrites;
  void set_slot(uint32_t slot) { slot_ = slot; }
  // Takes what `other` holds, leaving it without text or tokens.
  void take(Card& other) noexcept {
    text_ = std::exchange(other.text_, nullptr);
    tokens_ = std::exchange(other.tokens_, nullptr);
    block_ = std::move(other.block_);
    text_len_ = std::exchange(other.text_len_, 0);
    token_count_ = std::exchange(other.token_count_, 0);
    slot_ = other.slot_;
    kind_ = other.kind_;
    marks_ = other.marks_;
  }
  // The text length after `edits`; throws what rewrite_tokens would throw for them.
  size_t edited_length(std::span<const TokenText> edits) const;
  // Whether `edits` may be written where the tokens stand: no other card reads them and every
  // edit keeps its token's length.
  bool rewrites_in_place(std::span<const TokenText> edits) const;
  // The room write_tokens takes from a shared fill for edits that give a text `len` bytes
  // long: none when it writes in place or needs a block of its own.
  std::pair<size_t, size_t> fill_needed(size_t len, bool in_place) const;
  // rewrite_tokens of edits edited_length and rewrites_in_place have passed, giving a text of
  // `len` bytes; a new text goes into `fill` when there is one and fill_needed asked for room.
  void write_tokens(std::span<const TokenText> edits, size_t len, bool in_place, BlockFill* fill,
                    CardUndo* undo = nullptr);
  // The card write_tokens makes of edits it does not write in place, this one left as it is.
  Card written(std::span<const TokenText> edits, size_t len, BlockFill* fill) const;
  // The card of `text` in place of this one's, lexed again; the bytes and tokens go into
  // `fill`, or into a block of their own when the text may hold long tokens.
  Card retexted(std::string_view text, BlockFill& fill) const;
  // A card of this one's slot, kind, marks and token count, without text or tokens: what
  // `written` and `retexted` fill.
  Card shell() const;
  // Whether the card may write its bytes and tokens in place, its block holding both: no card
  // of the block was ever copied, so no other card reads them.
  bool writes_in_place() const {
    return block_ && block_->holds_text() && (block_->alone() || !block_->copied());
  }
  // Whether it may also use the whole block: no other card reads it.
  bool alone() const { return block_ && block_->holds_text() && block_->alone(); }
  // The bytes and tokens its block has room for from where they start: what they hold now
  // unless the card is alone.
  size_t text_room() const;
  size_t token_room() const;
  // Moves the text and the tokens into a new block with the given rooms.
  void regrow(size_t bytes, size_t tokens, CardUndo* undo = nullptr);
  // Takes `tokens`, packed into a new block with the card's text.
  void store(std::span<const Token> tokens, CardUndo* undo = nullptr);
  [[noreturn]] static void throw_token_index();
  void relex(CardUndo* undo = nullptr);
  // Puts `text` in place of the bytes [start, end): in the card's own block when it has room,
  // so that an entry taken out or added at the end moves only the bytes after it.
  void put_bytes(size_t start, size_t end, std::string_view text, CardUndo* undo);
  // `breaks`: the new bytes [start, end) are blanks and line breaks in place of blanks after a
  // word that lexes alike whatever follows it (words_before): the tokens before them stay, and
  // only the lines from their last break on are lexed again.
  void relex_lines(size_t start, size_t end, int64_t shift, CardUndo* undo, bool breaks = false);
  // Whether the line holding offset `at` lexes word by word up to `at`: it is neither a comment
  // line nor a data card's possible label line, and holds no `$` before `at`.
  bool words_only(size_t at) const;
  // The same, known from the token before `at` alone, and known to hold however the bytes from
  // `at` on change: a word or mark on the line of `at`, past the line's first byte and no
  // possible label name. False when that does not settle it. `before`: how many tokens start
  // before `at`.
  bool words_before(size_t at, size_t before) const;
  // `before`: how many tokens started before `start` before the change, as splice_noting found.
  void relex_words(size_t start, size_t end, int64_t shift, CardUndo* undo, size_t before);
  // Tokens [from, to) replaced by `lexed` and the tokens after them moved by `shift` bytes.
  void replace_tokens(size_t from, size_t to, std::span<const Token> lexed, int64_t shift,
                      CardUndo* undo);
  // The splice and the token change, noting in `undo` when one is given.
  void splice_noting(size_t start, size_t end, std::string_view text, CardUndo* undo);
  void set_token_noting(size_t i, std::string_view text, CardUndo* undo);
  // Notes the card as it is in a fresh `undo`.
  void begin(CardUndo& undo) const;
  // Notes in `undo` that the card leaves its block for another, unless it did before.
  void leaving(CardUndo* undo) const;

  // Text and tokens lie both in the tree's storage (no block) or both in the block, but for
  // a parsed card with long tokens, whose block holds only the tokens.
  const char* text_ = nullptr;
  const PackedToken* tokens_ = nullptr;
  BlockRef block_;
  uint32_t text_len_ = 0;
  uint32_t token_count_ = 0;
  uint32_t slot_ = kNoSlot;
  CardKind kind_ = CardKind::Blank;
  TokenMarks marks_;
};

template <class Range>
bool any_unknown(const Range& tokens) {
  return TokenMarks::of(tokens).unknown;
}

}  // namespace quarvel
