/*
 * Gets memory for the large arrays of a parse. Blocks under 1 MiB come from malloc, and larger
 * ones are mapped from the kernel in whole 2 MiB huge pages aligned to 2 MiB. release, resize and
 * trim pick their path by the same 1 MiB test on the size, so every caller must pass the size the
 * block was made with. TokenArena builds on this: it cuts contiguous token lists out of Buffer
 * blocks that grow by doubling, then hands those blocks to a Storage that keeps them alive.
 */
#include "syntax/storage.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quarvel {

namespace pages {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMapped = size_t{1} << 20;

size_t mapped_size(size_t bytes) {
  // Rounds up to a multiple of 2 MiB, so 3 MiB becomes 4 MiB; the mask works only because
  // kHugePage is a power of two.
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}
}  // namespace

size_t spanned(size_t bytes) {
  // A block of exactly 1 MiB spans 2 MiB, while one of 512 KiB spans just its own bytes.
  return bytes < kMapped ? bytes : mapped_size(bytes);
}

void* allocate(size_t bytes) {
  if (bytes < kMapped) {
    void* p = std::malloc(std::max<size_t>(bytes, 1));
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Map one huge page more than needed and trim both ends to an aligned range.
  size_t size = mapped_size(bytes), span = size + kHugePage;
  // The extra huge page in `span` ensures an aligned range of `size` fits wherever mmap places the
  // mapping.
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  // When `start` is already aligned, the whole extra huge page is the tail, so the tail is never
  // empty.
  if (size_t tail = start + span - (aligned + size))
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void release(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kMapped)
    std::free(p);
  else
    munmap(p, mapped_size(bytes));
}

void* resize(void* p, size_t old, size_t bytes) {
  if (old >= kMapped && bytes >= kMapped) {
    // mremap moves or extends the pages without copying them, but the new address may not be 2 MiB
    // aligned, so only the whole huge pages inside it are advised.
    void* moved = mremap(p, mapped_size(old), mapped_size(bytes), MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    advise_huge(moved, mapped_size(bytes));
    return moved;
  }
  if (old < kMapped && bytes < kMapped) {
    void* grown = std::realloc(p, std::max<size_t>(bytes, 1));
    if (!grown) throw std::bad_alloc();
    return grown;
  }
  // Between the heap and the mappings: small enough to copy.
  void* fresh = allocate(bytes);
  // One of the two sizes is under 1 MiB, so this copies less than 1 MiB.
  std::memcpy(fresh, p, std::min(old, bytes));
  release(p, old);
  return fresh;
}

void trim(void* p, size_t bytes, size_t used) {
  if (bytes < kMapped) return;
  constexpr uintptr_t kPage = 4096;
  // Rounds the end of the used bytes up to a 4 KiB page, so a page holding any used byte keeps it:
  // with an aligned p and used = 5000, freeing starts at p + 8192.
  uintptr_t from = (reinterpret_cast<uintptr_t>(p) + used + kPage - 1) & ~(kPage - 1);
  uintptr_t to = reinterpret_cast<uintptr_t>(p) + mapped_size(bytes);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void advise_huge(void* p, size_t bytes) {
  // `a` rounds the start up and `b` rounds the end down; a range holding no whole huge page
  // advises nothing.
  uintptr_t a = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t b = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);
}

}  // namespace pages

PackedToken* TokenArena::reserve(size_t n) {
  if (n > left_) {
    // A block filling the huge pages it is mapped in: the rest of a page once touched would be
    // held, unused, for as long as the cards live.
    size_t count = pages::spanned(std::max(n, block_) * sizeof(PackedToken)) / sizeof(PackedToken);
    // The next block doubles however large this reservation was, and stops at kBlockTokens. Room
    // left in the old block is abandoned, so a card's tokens stay contiguous.
    block_ = std::min(2 * block_, kBlockTokens);
    blocks_.push_back(std::make_shared<Buffer>(count * sizeof(PackedToken)));
    next_ = reinterpret_cast<PackedToken*>(blocks_.back()->data());
    left_ = count;
  }
  return next_;
}

// Takes as given that `n` fits in the room the last reserve made; nothing checks it.
std::span<PackedToken> TokenArena::commit(size_t n) {
  std::span<PackedToken> out(next_, n);
  next_ += n;
  left_ -= n;
  return out;
}

void TokenArena::trim() {
  if (blocks_.empty()) return;
  Buffer& last = *blocks_.back();
  size_t used = static_cast<size_t>(reinterpret_cast<char*>(next_) - last.data());
  pages::trim(last.data(), last.size(), used);
  // With no room left, the next reserve opens a new block rather than writing past the trimmed
  // point.
  left_ = 0;
}

// The arena is left empty, but block_ keeps its grown size for later blocks.
void TokenArena::release_into(Storage& out) {
  for (std::shared_ptr<Buffer>& block : blocks_)
    out.push_back(std::move(block));
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
}

}  // namespace quarvel
