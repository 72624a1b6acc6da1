#include "syntax/order.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quarvel {

Order::Order(const Order& other) : size_(other.size_) {
  other.make_flat();
  slots_.assign(other.slots_.begin(), other.slots_.begin() + static_cast<ptrdiff_t>(size_));
  kinds_.assign(other.kinds_.begin(), other.kinds_.begin() + static_cast<ptrdiff_t>(size_));
}

Order& Order::operator=(const Order& other) {
  if (this != &other) *this = Order(other);
  return *this;
}

void Order::reserve(size_t room) {
  make_flat();
  slots_.reserve(room);
  kinds_.reserve(room);
}

void Order::resize(size_t n) {
  make_flat();
  slots_.resize(n);
  kinds_.resize(n);
  size_ = n;
  flat_changed();
}

std::span<const uint32_t> Order::slots() const {
  make_flat();
  return {slots_.data(), size_};
}

std::span<const CardKind> Order::kinds() const {
  make_flat();
  return {kinds_.data(), size_};
}

uint32_t Order::slot_at(size_t pos) const {
  if (pos >= size_) throw std::out_of_range("position beyond the document order");
  if (flat_) return slots_[pos];
  auto [rank, off] = locate(pos);
  return chunks_[rank]->slots[off];
}

CardKind Order::kind_at(size_t pos) const {
  if (pos >= size_) throw std::out_of_range("position beyond the document order");
  if (flat_) return kinds_[pos];
  auto [rank, off] = locate(pos);
  return chunks_[rank]->kinds[off];
}

std::optional<size_t> Order::position_of(uint32_t slot) const {
  make_chunks();
  if (slot >= chunk_of_.size() || !chunk_of_[slot]) return std::nullopt;
  const Chunk& c = *chunk_of_[slot];
  const uint32_t* at = std::find(c.slots, c.slots + c.size, slot);
  return sizes_.before(c.rank) + static_cast<size_t>(at - c.slots);
}

size_t Order::count_before(CardKind kind, size_t pos) const {
  make_chunks();
  const PrefixSums& counts = counts_[static_cast<size_t>(kind)];
  if (pos >= size_) return counts.total();
  auto [rank, off] = locate(pos);
  const Chunk& c = *chunks_[rank];
  return counts.before(rank) + static_cast<size_t>(std::count(c.kinds, c.kinds + off, kind));
}

std::optional<size_t> Order::last_of(CardKind kind) const {
  make_chunks();
  const PrefixSums& counts = counts_[static_cast<size_t>(kind)];
  uint32_t total = counts.total();
  if (total == 0) return std::nullopt;
  // The chunk at whose end the running count reaches the total holds the last one.
  size_t rank = counts.reaching(total);
  const Chunk& c = *chunks_[rank];
  for (size_t off = c.size; off-- > 0;)
    if (c.kinds[off] == kind) return sizes_.before(rank) + off;
  throw std::logic_error("a chunk's count of a kind is out of step with its entries");
}

void Order::insert(size_t pos, uint32_t slot, CardKind kind) {
  if (pos > size_) throw std::out_of_range("position beyond the document order");
  make_chunks();
  if (chunks_.empty()) {
    chunks_.push_back(std::make_unique<Chunk>());
    recount(0);
  }
  // Room first, so that a failure leaves the order as it was.
  if (slot >= chunk_of_.size()) chunk_of_.resize(std::max<size_t>(slot + 1, chunk_of_.size() * 2));
  // The end of the order is the end of the last chunk.
  auto [rank, off] =
      pos == size_ ? std::pair{chunks_.size() - 1, size_t{chunks_.back()->size}} : locate(pos);
  if (chunks_[rank]->size == kChunk) {
    split(rank);
    if (off >= kChunk / 2) {
      ++rank;
      off -= kChunk / 2;
    }
  }
  Chunk& c = *chunks_[rank];
  std::memmove(c.slots + off + 1, c.slots + off, (c.size - off) * sizeof(uint32_t));
  std::memmove(c.kinds + off + 1, c.kinds + off, (c.size - off) * sizeof(CardKind));
  c.slots[off] = slot;
  c.kinds[off] = kind;
  ++c.size;
  ++c.counts[static_cast<size_t>(kind)];
  chunk_of_[slot] = &c;
  ++size_;
  count(rank, kind, 1);
  chunks_changed();
}

uint32_t Order::erase(size_t pos) {
  if (pos >= size_) throw std::out_of_range("position beyond the document order");
  make_chunks();
  auto [rank, off] = locate(pos);
  Chunk& c = *chunks_[rank];
  uint32_t slot = c.slots[off];
  CardKind kind = c.kinds[off];
  std::memmove(c.slots + off, c.slots + off + 1, (c.size - off - 1) * sizeof(uint32_t));
  std::memmove(c.kinds + off, c.kinds + off + 1, (c.size - off - 1) * sizeof(CardKind));
  --c.size;
  --c.counts[static_cast<size_t>(kind)];
  chunk_of_[slot] = nullptr;
  --size_;
  if (c.size == 0) {
    chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(rank));
    recount(rank);
  } else {
    count(rank, kind, -1);
  }
  chunks_changed();
  return slot;
}

void Order::erase_many(std::span<const size_t> positions) {
  if (!std::is_sorted(positions.begin(), positions.end()) ||
      (!positions.empty() && positions.back() >= size_))
    throw std::logic_error("positions to remove must be ascending and inside the document");
  make_flat();
  size_t out = 0, next = 0;
  for (size_t p = 0; p < size_; ++p) {
    if (next < positions.size() && positions[next] == p) {
      while (next < positions.size() && positions[next] == p)
        ++next;
      continue;
    }
    slots_[out] = slots_[p];
    kinds_[out++] = kinds_[p];
  }
  size_ = out;
  slots_.resize(out);
  kinds_.resize(out);
  flat_changed();
}

void Order::insert_many(size_t pos, std::span<const uint32_t> slots,
                        std::span<const CardKind> kinds) {
  make_flat();
  pos = std::min(pos, size_);
  slots_.insert(slots_.begin() + static_cast<ptrdiff_t>(pos), slots.begin(), slots.end());
  kinds_.insert(kinds_.begin() + static_cast<ptrdiff_t>(pos), kinds.begin(), kinds.end());
  size_ = slots_.size();
  flat_changed();
}

void Order::make_flat() const {
  if (flat_) return;
  slots_.resize(size_);
  kinds_.resize(size_);
  size_t pos = 0;
  for (const auto& c : chunks_) {
    std::memcpy(slots_.data() + pos, c->slots, c->size * sizeof(uint32_t));
    std::memcpy(kinds_.data() + pos, c->kinds, c->size * sizeof(CardKind));
    pos += c->size;
  }
  flat_ = true;
}

void Order::make_chunks() const {
  if (chunked_) return;
  chunks_.clear();
  uint32_t top = 0;
  for (size_t pos = 0; pos < size_; pos += kChunk) {
    auto c = std::make_unique<Chunk>();
    c->size = static_cast<uint32_t>(std::min(kChunk, size_ - pos));
    std::memcpy(c->slots, slots_.data() + pos, c->size * sizeof(uint32_t));
    std::memcpy(c->kinds, kinds_.data() + pos, c->size * sizeof(CardKind));
    for (size_t i = 0; i < c->size; ++i) {
      ++c->counts[static_cast<size_t>(c->kinds[i])];
      top = std::max(top, c->slots[i] + 1);
    }
    chunks_.push_back(std::move(c));
  }
  chunk_of_.assign(top, nullptr);
  for (const auto& c : chunks_)
    for (size_t i = 0; i < c->size; ++i)
      chunk_of_[c->slots[i]] = c.get();
  recount(0);
  chunked_ = true;
}

void Order::flat_changed() {
  chunked_ = false;
  chunks_.clear();
  chunk_of_.clear();
}

std::pair<size_t, size_t> Order::locate(size_t pos) const {
  return sizes_.find(static_cast<uint32_t>(pos));
}

void Order::recount(size_t rank) const {
  for (size_t r = rank; r < chunks_.size(); ++r)
    chunks_[r]->rank = static_cast<uint32_t>(r);
  sizes_.build(chunks_.size(), [&](size_t r) { return chunks_[r]->size; });
  for (size_t k = 0; k < kKinds; ++k)
    counts_[k].build(chunks_.size(), [&](size_t r) { return chunks_[r]->counts[k]; });
}

void Order::count(size_t rank, CardKind kind, int delta) {
  sizes_.add(rank, delta);
  counts_[static_cast<size_t>(kind)].add(rank, delta);
}

void Order::split(size_t rank) {
  Chunk& c = *chunks_[rank];
  auto d = std::make_unique<Chunk>();
  size_t half = c.size / 2;
  d->size = static_cast<uint32_t>(c.size - half);
  std::memcpy(d->slots, c.slots + half, d->size * sizeof(uint32_t));
  std::memcpy(d->kinds, c.kinds + half, d->size * sizeof(CardKind));
  for (size_t i = 0; i < d->size; ++i) {
    --c.counts[static_cast<size_t>(d->kinds[i])];
    ++d->counts[static_cast<size_t>(d->kinds[i])];
    chunk_of_[d->slots[i]] = d.get();
  }
  c.size = static_cast<uint32_t>(half);
  chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(rank) + 1, std::move(d));
  recount(rank);
}

}  // namespace quarvel
