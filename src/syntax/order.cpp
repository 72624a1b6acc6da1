#include "syntax/order.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "syntax/pool.hpp"

namespace quarvel {

namespace {

// From this many entries on, a whole-order count runs on the pool.
constexpr size_t kParallelEntries = size_t{1} << 16;

}  // namespace

Order::Order(const Order& other)
    : size_(other.size_),
      freed_(other.freed_),
      sizes_(other.sizes_),
      counts_(other.counts_),
      base_(other.base_),
      keys_(other.keys_),
      added_(other.added_) {
  freed_.reserve(other.pool_.size());
  pool_.resize(other.pool_.size());
  chunks_.reserve(other.chunks_.size());
  for (const Chunk* c : other.chunks_) {
    // Only what the chunk holds: a chunk left short by edits is not copied whole.
    auto copy = std::make_unique_for_overwrite<Chunk>();
    copy->size = c->size;
    copy->rank = c->rank;
    copy->id = c->id;
    copy->counts = c->counts;
    std::memcpy(copy->slots, c->slots, c->size * sizeof(uint32_t));
    std::memcpy(copy->kinds, c->kinds, c->size * sizeof(CardKind));
    chunks_.push_back(copy.get());
    pool_[c->id] = std::move(copy);
  }
}

Order& Order::operator=(const Order& other) {
  if (this != &other) *this = Order(other);
  return *this;
}

Order Order::identity(size_t n) {
  Order o;
  size_t count = (n + kChunk - 1) / kChunk;
  o.pool_.reserve(count);
  o.chunks_.reserve(count);
  o.keys_.reserve(count);
  for (size_t r = 0; r < count; ++r) {
    Chunk& c = o.make_chunk();
    c.size = static_cast<uint32_t>(std::min(kChunk, n - r * kChunk));
    o.chunks_.push_back(&c);
    o.keys_.push_back({static_cast<uint32_t>(r * kChunk), c.id});
  }
  o.size_ = n;
  o.base_ = static_cast<uint32_t>(n);
  return o;
}

void Order::count_kinds() {
  auto count = [&](size_t, size_t a, size_t b) {
    for (size_t r = a; r < b; ++r) {
      Chunk& c = *chunks_[r];
      c.counts = {};
      for (size_t off = 0; off < c.size; ++off)
        ++c.counts[static_cast<size_t>(c.kinds[off])];
    }
  };
  if (size_ >= kParallelEntries)
    pool::for_each_range(chunks_.size(), count);
  else
    count(0, 0, chunks_.size());
  recount(0);
}

std::ranges::subrange<Order::Iterator> Order::entries(size_t from, size_t to) const {
  to = std::min(to, size_);
  from = std::min(from, to);
  auto at = [&](size_t pos) {
    auto [rank, off] = pos == size_ ? std::pair{chunks_.size(), size_t{0}} : locate(pos);
    return Iterator(chunks_.data(), rank, off);
  };
  return {at(from), at(to)};
}

uint32_t Order::slot_at(size_t pos) const {
  if (pos >= size_) throw std::out_of_range("position beyond the document order");
  auto [rank, off] = locate(pos);
  return chunks_[rank]->slots[off];
}

CardKind Order::kind_at(size_t pos) const {
  if (pos >= size_) throw std::out_of_range("position beyond the document order");
  auto [rank, off] = locate(pos);
  return chunks_[rank]->kinds[off];
}

std::optional<size_t> Order::position_of(uint32_t slot) const {
  const Chunk* c = chunk_of(slot);
  if (!c) return std::nullopt;
  const uint32_t* at = std::find(c->slots, c->slots + c->size, slot);
  if (at == c->slots + c->size) return std::nullopt;
  return sizes_.before(c->rank) + static_cast<size_t>(at - c->slots);
}

size_t Order::count_before(CardKind kind, size_t pos) const {
  const PrefixSums& counts = counts_[static_cast<size_t>(kind)];
  if (pos >= size_) return counts.total();
  auto [rank, off] = locate(pos);
  const Chunk& c = *chunks_[rank];
  return counts.before(rank) + static_cast<size_t>(std::count(c.kinds, c.kinds + off, kind));
}

std::optional<size_t> Order::last_of(CardKind kind) const {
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
  // Room first, so that a failure leaves the order as it was.
  admit(slot);
  chunks_.reserve(chunks_.size() + 1);
  if (chunks_.empty()) {
    chunks_.push_back(&make_chunk());
    recount(0);
  }
  // The end of the order is the end of the last chunk.
  auto [rank, off] =
      pos == size_ ? std::pair{chunks_.size() - 1, size_t{chunks_.back()->size}} : locate(pos);
  if (chunks_[rank]->size == kChunk) {
    split(rank, kChunk / 2);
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
  placed(slot, c);
  ++size_;
  sizes_.add(rank, 1);
  counts_[static_cast<size_t>(kind)].add(rank, 1);
}

uint32_t Order::erase(size_t pos) {
  if (pos >= size_) throw std::out_of_range("position beyond the document order");
  auto [rank, off] = locate(pos);
  Chunk& c = *chunks_[rank];
  uint32_t slot = c.slots[off];
  CardKind kind = c.kinds[off];
  std::memmove(c.slots + off, c.slots + off + 1, (c.size - off - 1) * sizeof(uint32_t));
  std::memmove(c.kinds + off, c.kinds + off + 1, (c.size - off - 1) * sizeof(CardKind));
  --c.size;
  --c.counts[static_cast<size_t>(kind)];
  --size_;
  if (c.size == 0) {
    drop_chunk(rank);
  } else {
    sizes_.add(rank, -1);
    counts_[static_cast<size_t>(kind)].add(rank, -1);
  }
  return slot;
}

std::vector<uint32_t> Order::erase_many(std::span<const size_t> positions) {
  if (!std::is_sorted(positions.begin(), positions.end()) ||
      (!positions.empty() && positions.back() >= size_))
    throw std::logic_error("positions to remove must be ascending and inside the document");
  std::vector<uint32_t> gone;
  gone.reserve(positions.size());
  // The entries that stay are packed forward into full chunks; a write never passes the read.
  size_t next = 0, pos = 0, kept = 0;
  for (size_t r = 0; r < chunks_.size(); ++r) {
    const Chunk& c = *chunks_[r];
    for (size_t off = 0; off < c.size; ++off, ++pos) {
      if (next < positions.size() && positions[next] == pos) {
        gone.push_back(c.slots[off]);
        while (next < positions.size() && positions[next] == pos)
          ++next;
        continue;
      }
      Chunk& w = *chunks_[kept / kChunk];
      w.slots[kept % kChunk] = c.slots[off];
      w.kinds[kept % kChunk] = c.kinds[off];
      ++kept;
    }
  }
  size_t used = (kept + kChunk - 1) / kChunk;
  for (size_t r = 0; r < used; ++r)
    chunks_[r]->size = static_cast<uint32_t>(std::min(kChunk, kept - r * kChunk));
  for (size_t r = used; r < chunks_.size(); ++r) {
    freed_.push_back(chunks_[r]->id);
    pool_[chunks_[r]->id].reset();
  }
  chunks_.resize(used);
  size_ = kept;
  count_kinds();
  renote();
  return gone;
}

void Order::insert_many(size_t pos, std::span<const uint32_t> slots,
                        std::span<const CardKind> kinds) {
  if (slots.empty()) return;
  pos = std::min(pos, size_);
  for (uint32_t slot : slots)
    admit(slot);
  size_t count = (slots.size() + kChunk - 1) / kChunk;
  chunks_.reserve(chunks_.size() + count + 1);
  size_t at = chunks_.size();
  if (pos < size_) {
    auto [rank, off] = locate(pos);
    if (off > 0) split(rank, off);
    at = off > 0 ? rank + 1 : rank;
  }
  std::vector<Chunk*> fresh;
  fresh.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    Chunk& c = make_chunk();
    size_t first = k * kChunk;
    c.size = static_cast<uint32_t>(std::min(kChunk, slots.size() - first));
    std::memcpy(c.slots, slots.data() + first, c.size * sizeof(uint32_t));
    std::memcpy(c.kinds, kinds.data() + first, c.size * sizeof(CardKind));
    for (size_t off = 0; off < c.size; ++off) {
      ++c.counts[static_cast<size_t>(c.kinds[off])];
      placed(c.slots[off], c);
    }
    fresh.push_back(&c);
  }
  chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(at), fresh.begin(), fresh.end());
  size_ += slots.size();
  recount(at);
}

Order::Chunk& Order::make_chunk() {
  auto c = std::make_unique_for_overwrite<Chunk>();
  if (freed_.empty()) {
    c->id = static_cast<uint32_t>(pool_.size());
    pool_.emplace_back();
    // A dropped chunk's id then always finds room.
    freed_.reserve(pool_.size());
  } else {
    c->id = freed_.back();
    freed_.pop_back();
  }
  Chunk& out = *c;
  pool_[out.id] = std::move(c);
  return out;
}

void Order::drop_chunk(size_t rank) {
  uint32_t id = chunks_[rank]->id;
  chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(rank));
  std::erase_if(keys_, [&](const Key& k) { return k.chunk == id; });
  freed_.push_back(id);
  pool_[id].reset();
  recount(rank);
}

std::pair<size_t, size_t> Order::locate(size_t pos) const {
  return sizes_.find(static_cast<uint32_t>(pos));
}

const Order::Chunk* Order::chunk_of(uint32_t slot) const {
  uint32_t id = kNone;
  if (slot < base_) {
    auto after = std::upper_bound(keys_.begin(), keys_.end(), slot,
                                  [](uint32_t s, const Key& k) { return s < k.slot; });
    if (after != keys_.begin()) id = std::prev(after)->chunk;
  } else if (slot - base_ < added_.size()) {
    id = added_[slot - base_];
  }
  return id < pool_.size() ? pool_[id].get() : nullptr;
}

void Order::placed(uint32_t slot, const Chunk& c) {
  if (slot >= base_) added_[slot - base_] = c.id;
}

void Order::admit(uint32_t slot) {
  // A slot of the parse given again (the arena's last ones taken back): the parse's slots from
  // it on are all gone, and so are the added ones.
  if (slot < base_) {
    base_ = slot;
    added_.clear();
    std::erase_if(keys_, [&](const Key& k) { return k.slot >= slot; });
  }
  if (slot - base_ >= added_.size()) added_.resize(size_t{slot - base_} + 1, kNone);
}

void Order::split(size_t rank, size_t at) {
  chunks_.reserve(chunks_.size() + 1);
  keys_.reserve(keys_.size() + 1);
  Chunk& c = *chunks_[rank];
  Chunk& d = make_chunk();
  d.size = static_cast<uint32_t>(c.size - at);
  std::memcpy(d.slots, c.slots + at, d.size * sizeof(uint32_t));
  std::memcpy(d.kinds, c.kinds + at, d.size * sizeof(CardKind));
  // The parse's slots stay in ascending order: the first one moved is the least.
  uint32_t first = kNone;
  for (size_t i = 0; i < d.size; ++i) {
    --c.counts[static_cast<size_t>(d.kinds[i])];
    ++d.counts[static_cast<size_t>(d.kinds[i])];
    if (d.slots[i] < base_)
      first = std::min(first, d.slots[i]);
    else
      placed(d.slots[i], d);
  }
  c.size = static_cast<uint32_t>(at);
  chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(rank) + 1, &d);
  if (first != kNone) {
    // The parse's slots left in `c` all stand below `first`: the keys of `c` from it on are
    // the new chunk's.
    for (Key& k : keys_)
      if (k.chunk == c.id && k.slot >= first) k.chunk = d.id;
    auto after = std::upper_bound(keys_.begin(), keys_.end(), first,
                                  [](uint32_t s, const Key& k) { return s < k.slot; });
    if (after == keys_.begin() || std::prev(after)->chunk != d.id)
      keys_.insert(after, {first, d.id});
  }
  recount(rank);
}

void Order::recount(size_t rank) {
  for (size_t r = rank; r < chunks_.size(); ++r)
    chunks_[r]->rank = static_cast<uint32_t>(r);
  sizes_.build(chunks_.size(), [&](size_t r) { return chunks_[r]->size; });
  for (size_t k = 0; k < kKinds; ++k)
    counts_[k].build(chunks_.size(), [&](size_t r) { return chunks_[r]->counts[k]; });
}

void Order::renote() {
  keys_.clear();
  for (const Chunk* c : chunks_) {
    bool keyed = false;
    for (size_t off = 0; off < c->size; ++off) {
      uint32_t slot = c->slots[off];
      if (slot >= base_)
        added_[slot - base_] = c->id;
      else if (!keyed)
        keys_.push_back({slot, c->id});
      keyed = keyed || slot < base_;
    }
  }
}

}  // namespace quarvel
