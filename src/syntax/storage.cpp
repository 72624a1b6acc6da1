#include "syntax/storage.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace quarvel {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

Buffer::Buffer(size_t bytes) : size_(bytes), mapped_(0) {
  if (bytes >= kHugePage) {
    mapped_ = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, mapped_, MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
  } else {
    data_ = static_cast<char*>(std::malloc(std::max<size_t>(bytes, 1)));
    if (!data_) throw std::bad_alloc();
  }
}

Buffer::~Buffer() {
  if (mapped_)
    munmap(data_, mapped_);
  else
    std::free(data_);
}

Token* TokenArena::reserve(size_t n) {
  if (n > left_) {
    size_t count = std::max(n, kBlockTokens);
    blocks_.push_back(std::make_shared<Buffer>(count * sizeof(Token)));
    next_ = reinterpret_cast<Token*>(blocks_.back()->data());
    left_ = count;
  }
  return next_;
}

std::span<Token> TokenArena::commit(size_t n) {
  std::span<Token> out(next_, n);
  next_ += n;
  left_ -= n;
  return out;
}

void TokenArena::release_into(Storage& out) {
  out.insert(out.end(), std::make_move_iterator(blocks_.begin()),
             std::make_move_iterator(blocks_.end()));
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
}

}  // namespace quarvel
