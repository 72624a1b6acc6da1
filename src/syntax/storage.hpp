#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "syntax/token.hpp"

namespace quarvel {

// A large block of memory for parsed bytes and tokens. Blocks of 2 MiB or more ask the kernel
// for huge pages: first touch of fresh 4 KiB pages, not lexing, bounds a large parse.
class Buffer {
 public:
  explicit Buffer(size_t bytes);
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_;
  size_t size_;
  size_t mapped_;
};

using Storage = std::vector<std::shared_ptr<Buffer>>;

// Token lists of many cards, each contiguous, in blocks that never move once written.
class TokenArena {
 public:
  // Room for at least `n` tokens at the end of the current block.
  Token* reserve(size_t n);
  // Keeps the first `n` tokens of the last reservation.
  std::span<Token> commit(size_t n);
  // Moves the blocks into `out`, which keeps them alive.
  void release_into(Storage& out);

 private:
  static constexpr size_t kBlockTokens = size_t{1} << 18;
  Storage blocks_;
  Token* next_ = nullptr;
  size_t left_ = 0;
};

}  // namespace quarvel
