/*
 * Blocks are one raw allocation: the header, then token room, then text room. They are built by
 * placement new and freed by destroy, which runs the destructor and then operator delete.
 * BlockFill hands out consecutive slices of its current block and makes a new one when a request
 * does not fit.
 */
#include "syntax/block.hpp"

#include <algorithm>
#include <new>

#include "syntax/unique.hpp"

namespace quarvel {

BlockRef Block::make(size_t bytes, size_t tokens) {
  void* p = ::operator new(sizeof(Block) + tokens * sizeof(PackedToken) + bytes);
  return BlockRef(new (p) Block(bytes, tokens));
}

void Block::renew() {
  version_.store(unique_number<Block>(), std::memory_order_relaxed);
}

BlockFill::Place BlockFill::take(size_t bytes, size_t tokens) {
  if (bytes > text_left_ || tokens > tokens_left_) {
    // The next block takes the tokens of the text it takes in proportion to what is asked for.
    size_t b = std::min(bytes_, kBlockBytes);
    // With 3 MiB and 300000 tokens still asked for, b is 1 MiB and t is 300000 * 1 / 3 + 1, which
    // gives 100001.
    size_t t = b == bytes_ || bytes_ == 0 ? tokens_ : tokens_ * b / bytes_ + 1;
    // The max lets a single card larger than 1 MiB still get one block that holds it.
    text_left_ = std::max(b, bytes);
    tokens_left_ = std::max(t, tokens);
    block_ = Block::make(text_left_, tokens_left_);
    text_ = block_->text();
    next_ = block_->tokens();
  }
  Place place{block_, text_, next_};
  text_ += bytes;
  next_ += tokens;
  text_left_ -= bytes;
  tokens_left_ -= tokens;
  // The min keeps the counts from wrapping below zero when the cards take more than was first
  // asked for.
  bytes_ -= std::min(bytes_, bytes);
  tokens_ -= std::min(tokens_, tokens);
  return place;
}

void Block::destroy(Block* b) {
  b->~Block();
  ::operator delete(b);
}

}  // namespace quarvel
