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
// one, in this model or another) reads it. A card writes in place only in a block no other
// card reads; it may then use the whole block, since no other bytes in it are read.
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
  // A number no other text of the process has had, renewed at each write in place.
  uint64_t version() const { return version_; }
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
  uint64_t version_ = 0;
  size_t text_room_;
  size_t token_room_;
};

using BlockRef = boost::intrusive_ptr<Block>;

}  // namespace quarvel
