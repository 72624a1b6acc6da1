#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include "syntax/token.hpp"

namespace quarvel {

// Memory that cards share: room for tokens, then room for text bytes, holding the text and
// tokens of one card or of many cards rewritten together, alive while a card (or a copy of
// one, in this tree or another) reads it. A card may write its own bytes in place while no
// copy of a card of the block was ever made; and it may use the whole block when no other
// card reads it, since then no other bytes in it are read.
class Block {
 public:
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // A block with room for `bytes` text bytes and `tokens` tokens, with a fresh version.
  static boost::intrusive_ptr<Block> make(size_t bytes, size_t tokens);

  PackedToken* tokens() { return reinterpret_cast<PackedToken*>(this + 1); }
  PackedToken* tokens_end() { return tokens() + token_room_; }
  char* text() { return reinterpret_cast<char*>(tokens_end()); }
  char* text_end() { return text() + text_room_; }

  // Whether the block holds text: one made for a parsed card's long token lengths holds only
  // them and the tokens, the card reading its bytes from its syntax tree.
  bool holds_text() const { return text_room_ != 0; }
  // Whether one card alone reads the block.
  bool alone() const { return refs_.load(std::memory_order_acquire) == 1; }
  // Whether a card of the block was ever copied: its bytes may then be read by two cards.
  bool copied() const { return copied_.load(std::memory_order_acquire); }
  void mark_copied() {
    if (!copied()) copied_.store(true, std::memory_order_release);
  }
  // A number no other text of the process has had, renewed at each write in place.
  uint64_t version() const { return version_.load(std::memory_order_relaxed); }
  void renew();

  // The long lengths the tokens index and how far their starts run ahead of the offsets.
  // Only a block holding one card's tokens has either; a block shared by many has neither.
  std::vector<uint32_t> longs;
  uint32_t bias = 0;

 private:
  Block(size_t bytes, size_t tokens) : text_room_(bytes), token_room_(tokens) { renew(); }
  ~Block() = default;

  friend void intrusive_ptr_add_ref(Block* b) { b->refs_.fetch_add(1, std::memory_order_relaxed); }
  friend void intrusive_ptr_release(Block* b) {
    if (b->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(b);
  }
  static void destroy(Block* b);

  std::atomic<uint64_t> refs_{0};
  // Cards of one block rewritten in place on several workers renew it at once.
  std::atomic<uint64_t> version_{0};
  std::atomic<bool> copied_{false};
  size_t text_room_;
  size_t token_room_;
};

using BlockRef = boost::intrusive_ptr<Block>;

// Room for the texts and tokens of many cards rewritten together, asked for in all at first and
// taken card by card from blocks of about 1 MiB of text: blocks of that size come back warm from
// the allocator once the cards of an earlier rewrite let theirs go, and the cards' copies and
// drops cost a few allocations.
class BlockFill {
 public:
  BlockFill(size_t bytes, size_t tokens) : bytes_(bytes), tokens_(tokens) {}

  struct Place {
    BlockRef block;
    char* text;
    PackedToken* tokens;
  };
  // Where one card's `bytes` and `tokens` go.
  Place take(size_t bytes, size_t tokens);

 private:
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  BlockRef block_;
  char* text_ = nullptr;
  PackedToken* next_ = nullptr;
  // Left in the current block, and asked for beyond it.
  size_t text_left_ = 0, tokens_left_ = 0;
  size_t bytes_, tokens_;
};

}  // namespace quarvel
