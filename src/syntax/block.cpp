#include "syntax/block.hpp"

#include <new>

namespace quarvel {

BlockRef Block::make(size_t bytes, size_t tokens) {
  void* p = ::operator new(sizeof(Block) + tokens * sizeof(PackedToken) + bytes);
  return BlockRef(new (p) Block(bytes, tokens));
}

void Block::renew() {
  static std::atomic<uint64_t> last{0};
  version_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Block::destroy(Block* b) {
  b->~Block();
  ::operator delete(b);
}

}  // namespace quarvel
