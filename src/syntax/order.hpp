#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <utility>
#include <vector>

#include "syntax/kind.hpp"
#include "syntax/prefix_sums.hpp"

namespace quarvel {

// The document order of a tree's slots and the kind of each card in that order, in chunks of at
// most kChunk entries with running counts of their sizes and kinds. Adding or removing one card
// moves at most one chunk's entries, and a chunk split by an add ranks the chunks after it
// again: a parse and many cards placed at once leave room in every chunk, which a copy keeps, so
// that the first adds after them split none. Finding a position's slot, a slot's position or the
// last card of a kind costs what one chunk and the logarithm of their number cost; a pass over the
// deck walks the chunks. The one form serves reads and edits alike, and a read changes nothing:
// a tree may be read by many threads at once.
//
// A slot's chunk is found without a table of every slot: the slots a parse placed (those below
// `base_`) stay in ascending order whatever is added or removed around them, so a short sorted
// list of the first such slot of each chunk finds theirs. Only the slots added later have an
// entry each.
class Order {
  struct Chunk;
  struct Head;

 public:
  static constexpr size_t kChunk = 1024;
  // The entries of each chunk of a parse and of many cards placed at once: an eighth of the room
  // stays free for the adds that follow.
  static constexpr size_t kFilled = kChunk - kChunk / 8;

  struct Entry {
    uint32_t slot;
    CardKind kind;
  };

  // Walks the entries in document order, either way.
  class Iterator {
   public:
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;

    Iterator() : chunks_(nullptr), heads_(nullptr), rank_(0), off_(0) {}
    Entry operator*() const { return {chunks_[rank_]->slots[off_], chunks_[rank_]->kinds[off_]}; }
    Iterator& operator++() {
      if (++off_ == heads_[rank_].size) {
        ++rank_;
        off_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() {
      if (off_ == 0) off_ = heads_[--rank_].size;
      --off_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator after = *this;
      --*this;
      return after;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.rank_ == b.rank_ && a.off_ == b.off_;
    }

   private:
    friend class Order;
    Iterator(const Chunk* const* chunks, const Head* heads, size_t rank, size_t off)
        : chunks_(chunks), heads_(heads), rank_(rank), off_(off) {}
    const Chunk* const* chunks_;
    const Head* heads_;
    size_t rank_, off_;
  };

  Order() = default;
  Order(const Order& other);
  Order(Order&&) noexcept = default;
  Order& operator=(const Order& other);
  Order& operator=(Order&&) noexcept = default;

  // For a parse: `n` entries, slot i at position i, whose kinds `fill` then gives (on many
  // threads at once, each its own positions) and `count_kinds` counts.
  static Order identity(size_t n);
  template <class KindOf>
  void fill(size_t from, size_t to, KindOf&& kind_of) {
    for (size_t pos = from; pos < to; ++pos) {
      Chunk& c = *chunks_[pos / kFilled];
      c.slots[pos % kFilled] = static_cast<uint32_t>(pos);
      c.kinds[pos % kFilled] = kind_of(pos);
    }
  }
  void count_kinds();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The entries at positions [from, to) (clamped to the size), and all of them.
  std::ranges::subrange<Iterator> entries(size_t from, size_t to) const;
  std::ranges::subrange<Iterator> entries() const { return entries(0, size_); }

  uint32_t slot_at(size_t pos) const;
  CardKind kind_at(size_t pos) const;
  // The position of a slot in the order; none for a slot not in it.
  std::optional<size_t> position_of(uint32_t slot) const;
  // How many cards of `kind` stand before position `pos`, and in all.
  size_t count_before(CardKind kind, size_t pos) const;
  size_t count(CardKind kind) const { return count_before(kind, size_); }
  // The position of the last card of `kind`.
  std::optional<size_t> last_of(CardKind kind) const;

  // Calls `take` (slot, kind) for each entry from position `from` on, until it returns true.
  template <class Take>
  void each(size_t from, Take&& take) const {
    for (Entry e : entries(from, size_))
      if (take(e.slot, e.kind)) return;
  }

  // One entry placed at `pos` (at most the size), or taken out of it. A placed slot is above
  // every slot in the order.
  void insert(size_t pos, uint32_t slot, CardKind kind);
  uint32_t erase(size_t pos);

  // The entries at `positions` (ascending, inside the order) taken out, in one pass; gives
  // their slots.
  std::vector<uint32_t> erase_many(std::span<const size_t> positions);
  // Entries placed at `pos` (clamped to the size), their slots above every slot in the order.
  void insert_many(size_t pos, std::span<const uint32_t> slots, std::span<const CardKind> kinds);

 private:
  static constexpr size_t kKinds = 8;
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Chunk {
    uint32_t slots[kChunk];
    CardKind kinds[kChunk];
  };
  // A chunk's id, size and counts of each kind, kept apart from its entries: ranking the chunks
  // again and summing their counts after a split reads one small array, not every chunk.
  struct Head {
    uint32_t id;
    uint32_t size;
    std::array<uint32_t, kKinds> counts;
  };
  // A slot of the parse, and the chunk that holds it and the parse's slots after it up to the
  // next key's.
  struct Key {
    uint32_t slot;
    uint32_t chunk;
  };

  // A new chunk, its id taken from the freed ones where there is one; gives the id.
  uint32_t make_chunk();
  // Drops the chunk of `rank`, which is empty.
  void drop_chunk(size_t rank);
  // The chunk holding position `pos` (< size) and the offset in it.
  std::pair<size_t, size_t> locate(size_t pos) const;
  // The id of the chunk `slot` is in, if it is in the order; else kNone or a chunk without it.
  uint32_t chunk_of(uint32_t slot) const;
  // Notes that `slot` went into the chunk of `id`.
  void placed(uint32_t slot, uint32_t id);
  // Slot `slot`, above every slot in the order, is to be placed: room for its entry.
  void admit(uint32_t slot);
  // Moves the entries of the chunk of `rank` from offset `at` on to a new chunk after it.
  void split(size_t rank, size_t at);
  // Ranks again from chunk `rank` on, and the running counts.
  void recount(size_t rank);
  // Every chunk's keys and added slots noted again, after a change to many chunks.
  void renote();
  // Room in the lists kept per chunk for an eighth more chunks than there are: the first splits
  // after a parse or a copy then move none of them.
  void make_room();

  size_t size_ = 0;
  // Every chunk by id (empty where freed), the freed ids, the chunks and their heads in document
  // order, and each chunk's rank by id.
  std::vector<std::unique_ptr<Chunk>> pool_;
  std::vector<uint32_t> freed_;
  std::vector<Chunk*> chunks_;
  std::vector<Head> heads_;
  std::vector<uint32_t> rank_of_;
  // The running sums of the chunks' sizes, and of their counts of each kind.
  PrefixSums sizes_;
  std::array<PrefixSums, kKinds> counts_;
  // The parse's slots are those below `base_`; `keys_` is sorted by slot. A slot added later
  // has its chunk at added_[slot - base_].
  uint32_t base_ = 0;
  std::vector<Key> keys_;
  std::vector<uint32_t> added_;
};

}  // namespace quarvel
