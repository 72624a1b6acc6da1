/*
 * Keeps a document's order as chunks of slot and kind entries, with running sums over the chunks'
 * sizes and kind counts, so a position resolves to a chunk and an offset. A parse builds it with
 * `identity`, writes the kinds through `fill`, then calls `count_kinds`, which builds the ranks
 * and running sums that every positional lookup needs. Single edits shift entries inside one chunk
 * and split a full one; bulk edits rebuild the chunk lists and rerun `recount`. A slot's chunk
 * comes from `keys_` for slots below `base_` and from `added_` for the rest, and each edit that
 * moves entries between chunks updates whichever applies.
 */
#include "syntax/order.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "syntax/pool.hpp"

namespace quarvel {

namespace {

// From this many entries on, a whole-order count runs on the pool.
constexpr size_t kParallelEntries = size_t{1} << 16;

// How many of the first `n` kinds are `kind`. Sixteen at a time: a removal counts up to a
// chunk's worth of them, twice, and a byte at a time that was a third of its cost.
size_t count_kind(const CardKind* kinds, size_t n, CardKind kind) {
  // The SSE2 compare reads kinds as single bytes, so this count relies on a one-byte CardKind.
  static_assert(sizeof(CardKind) == 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(kinds);
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(kind));
  while (i + 16 <= n) {
    // Each match adds one to its byte lane (a compare gives -1); 255 rounds cannot overflow.
    __m128i lanes = _mm_setzero_si128();
    // At most 255 rounds per pass keeps every lane at or below 255; a longer run sums and starts a
    // fresh pass.
    for (size_t round = 0; round < 255 && i + 16 <= n; ++round, i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, wanted));
    }
    // Summing absolute differences against zero adds each half's eight lanes into its own 64-bit
    // value; both halves are then added to the count.
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  // The last n mod 16 kinds, or all of them without SSE2, are counted a byte at a time: n = 40
  // leaves 8 after two 16-byte rounds.
  for (; i < n; ++i)
    count += bytes[i] == static_cast<uint8_t>(kind);
  return count;
}

}  // namespace

// Ids, ranks, keys and added entries are copied as they stand, so each chunk keeps its id and
// those lists stay valid.
Order::Order(const Order& other)
    : size_(other.size_),
      freed_(other.freed_),
      heads_(other.heads_),
      rank_of_(other.rank_of_),
      sizes_(other.sizes_),
      counts_(other.counts_),
      base_(other.base_),
      keys_(other.keys_),
      added_(other.added_) {
  // Freed ids stay empty entries in the pool, matching the copied `freed_`; make_room then leaves
  // an eighth more room, as after a parse.
  pool_.resize(other.pool_.size());
  make_room();
  for (size_t r = 0; r < heads_.size(); ++r) {
    // Only what the chunk holds: a chunk left short by edits is not copied whole.
    auto copy = std::make_unique_for_overwrite<Chunk>();
    std::memcpy(copy->slots, other.chunks_[r]->slots, heads_[r].size * sizeof(uint32_t));
    std::memcpy(copy->kinds, other.chunks_[r]->kinds, heads_[r].size * sizeof(CardKind));
    chunks_.push_back(copy.get());
    pool_[heads_[r].id] = std::move(copy);
  }
}

Order& Order::operator=(const Order& other) {
  // The copy is built first and then moved in, so a copy that throws leaves this order unchanged.
  if (this != &other) *this = Order(other);
  return *this;
}

Order Order::identity(size_t n) {
  Order o;
  // Chunks start with kFilled (896) entries: n = 2000 gives three chunks of 896, 896 and 208,
  // keyed at slots 0, 896 and 1792.
  size_t count = (n + kFilled - 1) / kFilled;
  o.pool_.reserve(count);
  o.keys_.reserve(count);
  for (size_t r = 0; r < count; ++r) {
    uint32_t id = o.make_chunk();
    o.chunks_.push_back(o.pool_[id].get());
    o.heads_.push_back({id, static_cast<uint32_t>(std::min(kFilled, n - r * kFilled)), {}});
    o.keys_.push_back({static_cast<uint32_t>(r * kFilled), id});
  }
  o.size_ = n;
  o.base_ = static_cast<uint32_t>(n);
  // Ranks and running sums are built only by `count_kinds`, which must follow `fill` before any
  // position is looked up.
  o.make_room();
  return o;
}

void Order::count_kinds() {
  // Each range rewrites only its own chunks' heads, so ranges share nothing and may run on the
  // pool at once.
  auto count = [&](size_t, size_t a, size_t b) {
    for (size_t r = a; r < b; ++r) {
      Head& h = heads_[r];
      h.counts = {};
      for (size_t off = 0; off < h.size; ++off)
        ++h.counts[static_cast<size_t>(chunks_[r]->kinds[off])];
    }
  };
  if (size_ >= kParallelEntries)
    pool::for_each_range(chunks_.size(), count);
  else
    count(0, 0, chunks_.size());
  // Builds every rank and running sum from the new counts.
  recount(0);
}

std::ranges::subrange<Order::Iterator> Order::entries(size_t from, size_t to) const {
  to = std::min(to, size_);
  from = std::min(from, to);
  // The end has no entry for `locate`; it is one past the last chunk at offset 0, where `++`
  // leaves an iterator after the last entry, so the two compare equal.
  auto at = [&](size_t pos) {
    auto [rank, off] = pos == size_ ? std::pair{chunks_.size(), size_t{0}} : locate(pos);
    return Iterator(chunks_.data(), heads_.data(), rank, off);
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
  // `chunk_of` may name a chunk that does not hold the slot, so that chunk's entries are searched
  // and a miss gives none.
  uint32_t id = chunk_of(slot);
  if (id == kNone) return std::nullopt;
  size_t rank = rank_of_[id];
  const uint32_t* slots = chunks_[rank]->slots;
  const uint32_t* at = std::find(slots, slots + heads_[rank].size, slot);
  if (at == slots + heads_[rank].size) return std::nullopt;
  return sizes_.before(rank) + static_cast<size_t>(at - slots);
}

size_t Order::count_before(CardKind kind, size_t pos) const {
  const PrefixSums& counts = counts_[static_cast<size_t>(kind)];
  // Past the last entry the running total is the answer, since `locate` takes only positions
  // inside the order.
  if (pos >= size_) return counts.total();
  auto [rank, off] = locate(pos);
  const CardKind* kinds = chunks_[rank]->kinds;
  // Earlier chunks come from the running counts and only this chunk's first `off` kinds are
  // scanned: at rank 2, offset 100, counts before chunk 2 plus matches among 100 kinds.
  return counts.before(rank) + count_kind(kinds, off, kind);
}

std::optional<size_t> Order::last_of(CardKind kind) const {
  const PrefixSums& counts = counts_[static_cast<size_t>(kind)];
  uint32_t total = counts.total();
  if (total == 0) return std::nullopt;
  // The chunk at whose end the running count reaches the total holds the last one.
  size_t rank = counts.reaching(total);
  for (size_t off = heads_[rank].size; off-- > 0;)
    if (chunks_[rank]->kinds[off] == kind) return sizes_.before(rank) + off;
  // Reached only if the heads' counts and the chunk's kinds disagree.
  throw std::logic_error("a chunk's count of a kind is out of step with its entries");
}

void Order::insert(size_t pos, uint32_t slot, CardKind kind) {
  if (pos > size_) throw std::out_of_range("position beyond the document order");
  // Room first, so that a failure leaves the order as it was.
  admit(slot);
  chunks_.reserve(chunks_.size() + 1);
  heads_.reserve(heads_.size() + 1);
  // An empty order gets one empty chunk, so the end position has a chunk to stand in.
  if (chunks_.empty()) {
    uint32_t id = make_chunk();
    chunks_.push_back(pool_[id].get());
    heads_.push_back({id, 0, {}});
    recount(0);
  }
  // The end of the order is the end of the last chunk.
  auto [rank, off] =
      pos == size_ ? std::pair{chunks_.size() - 1, size_t{heads_.back().size}} : locate(pos);
  // A full chunk is halved first; an offset in the upper half moves to the new chunk, so offset
  // 700 becomes 188 there.
  if (heads_[rank].size == kChunk) {
    split(rank, kChunk / 2);
    if (off >= kChunk / 2) {
      ++rank;
      off -= kChunk / 2;
    }
  }
  Chunk& c = *chunks_[rank];
  Head& h = heads_[rank];
  std::memmove(c.slots + off + 1, c.slots + off, (h.size - off) * sizeof(uint32_t));
  std::memmove(c.kinds + off + 1, c.kinds + off, (h.size - off) * sizeof(CardKind));
  c.slots[off] = slot;
  c.kinds[off] = kind;
  ++h.size;
  ++h.counts[static_cast<size_t>(kind)];
  placed(slot, h.id);
  ++size_;
  // A split above has already rebuilt the sums from the heads as they were, so one add per sum
  // covers the new entry.
  sizes_.add(rank, 1);
  counts_[static_cast<size_t>(kind)].add(rank, 1);
}

uint32_t Order::erase(size_t pos) {
  if (pos >= size_) throw std::out_of_range("position beyond the document order");
  auto [rank, off] = locate(pos);
  Chunk& c = *chunks_[rank];
  Head& h = heads_[rank];
  uint32_t slot = c.slots[off];
  CardKind kind = c.kinds[off];
  std::memmove(c.slots + off, c.slots + off + 1, (h.size - off - 1) * sizeof(uint32_t));
  std::memmove(c.kinds + off, c.kinds + off + 1, (h.size - off - 1) * sizeof(CardKind));
  --h.size;
  --h.counts[static_cast<size_t>(kind)];
  --size_;
  // An emptied chunk is dropped, and its recount rebuilds the sums from the lowered heads, so no
  // add follows; a chunk that only shrinks stays as it is.
  if (h.size == 0) {
    drop_chunk(rank);
  } else {
    sizes_.add(rank, -1);
    counts_[static_cast<size_t>(kind)].add(rank, -1);
  }
  return slot;
}

std::vector<uint32_t> Order::erase_many(std::span<const size_t> positions) {
  // Equal positions are allowed: the loop below skips repeats, so each entry goes once and its
  // slot appears once.
  if (!std::is_sorted(positions.begin(), positions.end()) ||
      (!positions.empty() && positions.back() >= size_))
    throw std::logic_error("positions to remove must be ascending and inside the document");
  std::vector<uint32_t> gone;
  gone.reserve(positions.size());
  // The entries that stay are packed forward into full chunks; a write never passes the read.
  size_t next = 0, pos = 0, kept = 0;
  for (size_t r = 0; r < chunks_.size(); ++r) {
    const Chunk& c = *chunks_[r];
    for (size_t off = 0; off < heads_[r].size; ++off, ++pos) {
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
  // Survivors fill chunks to kChunk, leaving no free room: 1000 kept entries make one chunk of
  // 1000. An empty list of positions still repacks this way.
  size_t used = (kept + kChunk - 1) / kChunk;
  for (size_t r = 0; r < used; ++r)
    heads_[r].size = static_cast<uint32_t>(std::min(kChunk, kept - r * kChunk));
  for (size_t r = used; r < chunks_.size(); ++r) {
    freed_.push_back(heads_[r].id);
    pool_[heads_[r].id].reset();
  }
  chunks_.resize(used);
  heads_.resize(used);
  size_ = kept;
  // Entries crossed chunks, so counts, ranks and sums are rebuilt, then `renote` rekeys parse
  // slots and records added ones.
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
  // Fresh chunks hold kFilled entries each, as after a parse; the extra reserved place is for the
  // split below.
  size_t count = (slots.size() + kFilled - 1) / kFilled;
  chunks_.reserve(chunks_.size() + count + 1);
  heads_.reserve(heads_.size() + count + 1);
  size_t at = chunks_.size();
  if (pos < size_) {
    auto [rank, off] = locate(pos);
    // Inside a chunk it splits at `off` so the new chunks go between its halves; at offset 0 they
    // go before it, and past the end after the last chunk.
    if (off > 0) split(rank, off);
    at = off > 0 ? rank + 1 : rank;
  }
  std::vector<Chunk*> fresh;
  std::vector<Head> heads;
  fresh.reserve(count);
  heads.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    uint32_t id = make_chunk();
    Chunk& c = *pool_[id];
    Head h{id, static_cast<uint32_t>(std::min(kFilled, slots.size() - k * kFilled)), {}};
    std::memcpy(c.slots, slots.data() + k * kFilled, h.size * sizeof(uint32_t));
    std::memcpy(c.kinds, kinds.data() + k * kFilled, h.size * sizeof(CardKind));
    for (size_t off = 0; off < h.size; ++off) {
      ++h.counts[static_cast<size_t>(c.kinds[off])];
      placed(c.slots[off], id);
    }
    fresh.push_back(&c);
    heads.push_back(h);
  }
  chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(at), fresh.begin(), fresh.end());
  heads_.insert(heads_.begin() + static_cast<ptrdiff_t>(at), heads.begin(), heads.end());
  size_ += slots.size();
  recount(at);
}

uint32_t Order::make_chunk() {
  // The chunk is allocated before any list changes, so a failed allocation leaves the lists as
  // they were.
  auto c = std::make_unique_for_overwrite<Chunk>();
  uint32_t id;
  if (freed_.empty()) {
    id = static_cast<uint32_t>(pool_.size());
    pool_.emplace_back();
    rank_of_.resize(pool_.size());
    // A dropped chunk's id then always finds room.
    freed_.reserve(pool_.size());
  } else {
    id = freed_.back();
    freed_.pop_back();
  }
  pool_[id] = std::move(c);
  return id;
}

void Order::drop_chunk(size_t rank) {
  uint32_t id = heads_[rank].id;
  chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(rank));
  heads_.erase(heads_.begin() + static_cast<ptrdiff_t>(rank));
  // Its keys go with it; erase_if keeps the rest sorted by slot.
  std::erase_if(keys_, [&](const Key& k) { return k.chunk == id; });
  freed_.push_back(id);
  pool_[id].reset();
  recount(rank);
}

std::pair<size_t, size_t> Order::locate(size_t pos) const {
  return sizes_.find(static_cast<uint32_t>(pos));
}

uint32_t Order::chunk_of(uint32_t slot) const {
  uint32_t id = kNone;
  if (slot < base_) {
    // The key with the greatest slot not above `slot` names its chunk: with keys at 0, 896 and
    // 1792, slot 1000 finds the key at 896.
    auto after = std::upper_bound(keys_.begin(), keys_.end(), slot,
                                  [](uint32_t s, const Key& k) { return s < k.slot; });
    if (after != keys_.begin()) id = std::prev(after)->chunk;
  } else if (slot - base_ < added_.size()) {
    id = added_[slot - base_];
  }
  // A freed or never-made id gives kNone, so no caller reaches an empty pool entry.
  return id < pool_.size() && pool_[id] ? id : kNone;
}

void Order::placed(uint32_t slot, uint32_t id) {
  if (slot >= base_) added_[slot - base_] = id;
}

void Order::admit(uint32_t slot) {
  // A slot of the parse given again (the arena's last ones taken back): the parse's slots from
  // it on are all gone, and so are the added ones.
  if (slot < base_) {
    base_ = slot;
    added_.clear();
    std::erase_if(keys_, [&](const Key& k) { return k.slot >= slot; });
  }
  // Grows the table to cover `slot`, new places kNone: with base_ 2000 and three entries, slot
  // 2005 makes six, entries 3 and 4 kNone.
  if (slot - base_ >= added_.size()) added_.resize(size_t{slot - base_} + 1, kNone);
}

void Order::split(size_t rank, size_t at) {
  chunks_.reserve(chunks_.size() + 1);
  heads_.reserve(heads_.size() + 1);
  keys_.reserve(keys_.size() + 1);
  uint32_t id = make_chunk();
  Chunk& c = *chunks_[rank];
  Chunk& d = *pool_[id];
  Head& h = heads_[rank];
  Head moved{id, static_cast<uint32_t>(h.size - at), {}};
  std::memcpy(d.slots, c.slots + at, moved.size * sizeof(uint32_t));
  std::memcpy(d.kinds, c.kinds + at, moved.size * sizeof(CardKind));
  // The parse's slots stay in ascending order: the first one moved is the least.
  uint32_t first = kNone;
  // Each moved kind's count passes from the old head to the new one; added slots record the new
  // chunk.
  for (size_t i = 0; i < moved.size; ++i) {
    --h.counts[static_cast<size_t>(d.kinds[i])];
    ++moved.counts[static_cast<size_t>(d.kinds[i])];
    if (d.slots[i] < base_)
      first = std::min(first, d.slots[i]);
    else
      placed(d.slots[i], id);
  }
  h.size = static_cast<uint32_t>(at);
  uint32_t kept = h.id;
  chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(rank) + 1, &d);
  heads_.insert(heads_.begin() + static_cast<ptrdiff_t>(rank) + 1, moved);
  if (first != kNone) {
    // The parse's slots left behind all stand below `first`: the kept chunk's keys from it on
    // are the new chunk's.
    for (Key& k : keys_)
      if (k.chunk == kept && k.slot >= first) k.chunk = id;
    auto after = std::upper_bound(keys_.begin(), keys_.end(), first,
                                  [](uint32_t s, const Key& k) { return s < k.slot; });
    // A key at `first` is added unless a reassigned key there already names the new chunk, keeping
    // keys_ sorted by slot.
    if (after == keys_.begin() || std::prev(after)->chunk != id) keys_.insert(after, {first, id});
  }
  recount(rank);
}

void Order::recount(size_t rank) {
  // Only ranks from `rank` on change, but every running sum is rebuilt over all chunks.
  for (size_t r = rank; r < heads_.size(); ++r)
    rank_of_[heads_[r].id] = static_cast<uint32_t>(r);
  sizes_.build(heads_.size(), [&](size_t r) { return heads_[r].size; });
  for (size_t k = 0; k < kKinds; ++k)
    counts_[k].build(heads_.size(), [&](size_t r) { return heads_[r].counts[k]; });
}

void Order::make_room() {
  size_t room = pool_.size() + pool_.size() / 8 + 4;
  pool_.reserve(room);
  freed_.reserve(room);
  chunks_.reserve(room);
  heads_.reserve(room);
  rank_of_.reserve(room);
  keys_.reserve(keys_.size() + keys_.size() / 8 + 4);
}

void Order::renote() {
  keys_.clear();
  // Each chunk's first parse slot becomes its key; chunks go in document order, which parse slots
  // keep ascending, so keys_ comes out sorted.
  for (size_t r = 0; r < heads_.size(); ++r) {
    bool keyed = false;
    for (size_t off = 0; off < heads_[r].size; ++off) {
      uint32_t slot = chunks_[r]->slots[off];
      if (slot >= base_)
        added_[slot - base_] = heads_[r].id;
      else if (!keyed)
        keys_.push_back({slot, heads_[r].id});
      keyed = keyed || slot < base_;
    }
  }
}

}  // namespace quarvel
