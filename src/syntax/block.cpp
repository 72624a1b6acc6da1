#include "syntax/block.hpp"

#include <algorithm>
#include <new>

namespace quarvel {

BlockRef Block::make(size_t bytes, size_t tokens) {
  void* p = ::operator new(sizeof(Block) + tokens * sizeof(PackedToken) + bytes);
  return BlockRef(new (p) Block(bytes, tokens));
}

void Block::renew() {
  // Each thread takes its versions in runs from the process-wide count: a rewrite of a whole
  // deck renews a million blocks on every worker at once, and one count taken a version at a
  // time was a tenth of an 8-worker surface offset. Versions stay unique, not ordered.
  static std::atomic<uint64_t> last{0};
  constexpr uint64_t kRun = 1024;
  thread_local uint64_t next = 0, end = 0;
  if (next == end) {
    next = last.fetch_add(kRun, std::memory_order_relaxed) + 1;
    end = next + kRun;
  }
  version_.store(next++, std::memory_order_relaxed);
}

BlockFill::Place BlockFill::take(size_t bytes, size_t tokens) {
  if (bytes > text_left_ || tokens > tokens_left_) {
    // The next block takes the tokens of the text it takes in proportion to what is asked for.
    size_t b = std::min(bytes_, kBlockBytes);
    size_t t = b == bytes_ || bytes_ == 0 ? tokens_ : tokens_ * b / bytes_ + 1;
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
  bytes_ -= std::min(bytes_, bytes);
  tokens_ -= std::min(tokens_, tokens);
  return place;
}

void Block::destroy(Block* b) {
  b->~Block();
  ::operator delete(b);
}

}  // namespace quarvel
