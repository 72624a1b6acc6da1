#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "syntax/token.hpp"

namespace quarvel {

namespace pages {

// Memory straight from the kernel for blocks of 1 MiB or more (so it goes back when freed,
// whatever the allocator's thresholds), aligned to and advised for 2 MiB huge pages: first
// touch of fresh 4 KiB pages, not lexing, bounds a large parse. Smaller blocks use malloc.
void* allocate(size_t bytes);
// The bytes a block of `bytes` spans: a mapped block is whole huge pages, all of them usable, and
// a huge page that is touched at all is resident whole.
size_t spanned(size_t bytes);
void release(void* p, size_t bytes);
// A block of `bytes` in place of one of `old` bytes at `p`, its first bytes kept: a mapped block
// grows by moving its pages, never by copying them, so the old and the new are never held both.
void* resize(void* p, size_t old, size_t bytes);
// Gives the whole pages of a block from `used` bytes on back to the kernel: a huge page that
// was touched only in part is split and its untouched rest freed.
void trim(void* p, size_t bytes, size_t used);
// Asks for huge pages over the whole pages inside [p, p + bytes) before they are first touched:
// the kernel then clears them 2 MiB at a time rather than faulting in each 4 KiB page.
void advise_huge(void* p, size_t bytes);

}  // namespace pages

// A std allocator over pages::allocate, for the large arrays of a parse.
template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(pages::allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { pages::release(p, n * sizeof(T)); }
  friend bool operator==(const PageAllocator&, const PageAllocator&) = default;
};

template <class T>
using PageVector = std::vector<T, PageAllocator<T>>;

// A block of parsed bytes or tokens.
class Buffer {
 public:
  explicit Buffer(size_t bytes) : data_(static_cast<char*>(pages::allocate(bytes))), size_(bytes) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { pages::release(data_, size_); }

  char* data() const { return data_; }
  size_t size() const { return size_; }
  // Grows or shrinks the block, keeping the bytes both sizes hold (see pages::resize).
  void resize(size_t bytes) {
    data_ = static_cast<char*>(pages::resize(data_, size_, bytes));
    size_ = bytes;
  }

 private:
  char* data_;
  size_t size_;
};

// Whatever keeps the bytes and tokens of parsed cards alive.
using Storage = std::vector<std::shared_ptr<const void>>;

// Token lists of many cards, each contiguous, in blocks that never move once written.
class TokenArena {
 public:
  // Room for at least `n` tokens at the end of the current block.
  PackedToken* reserve(size_t n);
  // Keeps the first `n` tokens of the last reservation.
  std::span<PackedToken> commit(size_t n);
  // Hands the unused rest of the last block back to the kernel; later tokens go to a new block.
  void trim();
  // Moves the blocks into `out`, which keeps them alive.
  void release_into(Storage& out);

 private:
  // Blocks double from a small first one up to whole huge pages: a large parse touches no
  // page for a few tokens, and a small deck keeps no huge page of tokens alive.
  static constexpr size_t kFirstBlockTokens = 1024;
  static constexpr size_t kBlockTokens = (size_t{4} << 20) / sizeof(PackedToken);
  std::vector<std::shared_ptr<Buffer>> blocks_;
  PackedToken* next_ = nullptr;
  size_t left_ = 0;
  size_t block_ = kFirstBlockTokens;
};

}  // namespace quarvel
