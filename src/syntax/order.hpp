#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "syntax/kind.hpp"
#include "syntax/prefix_sums.hpp"
#include "syntax/storage.hpp"

namespace quarvel {

// The document order of a tree's slots and the kind of each card in that order, kept in one of
// two forms or both: flat arrays, which a parse fills and whole-deck passes read, and chunks of
// at most kChunk entries with running counts, in which adding or removing one card moves at
// most one chunk's entries and finding a slot's position or the last card of a kind costs what
// one chunk and the logarithm of their number cost. Each form is made from the other when it is
// first asked for after a change to the other.
//
// The const members may make a form, so a tree is read by one thread at a time; a parallel
// pass takes the flat spans on its calling thread first.
class Order {
 public:
  static constexpr size_t kChunk = 1024;

  Order() = default;
  Order(const Order& other);
  Order(Order&&) noexcept = default;
  Order& operator=(const Order& other);
  Order& operator=(Order&&) noexcept = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The flat form, for a parse: room for `room` entries, then `n` entries written through
  // `flat_slots` and `flat_kinds`.
  void reserve(size_t room);
  void resize(size_t n);
  uint32_t* flat_slots() { return slots_.data(); }
  CardKind* flat_kinds() { return kinds_.data(); }

  std::span<const uint32_t> slots() const;
  std::span<const CardKind> kinds() const;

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
    if (flat_) {
      for (size_t pos = from; pos < size_; ++pos)
        if (take(slots_[pos], kinds_[pos])) return;
      return;
    }
    if (from >= size_) return;
    auto [rank, off] = locate(from);
    for (; rank < chunks_.size(); ++rank, off = 0) {
      const Chunk& c = *chunks_[rank];
      for (; off < c.size; ++off)
        if (take(c.slots[off], c.kinds[off])) return;
    }
  }

  // One entry placed at `pos` (at most the size), or taken out of it; these keep to the chunks.
  void insert(size_t pos, uint32_t slot, CardKind kind);
  uint32_t erase(size_t pos);

  // Whole-order changes, on the flat form: the entries at `positions` (ascending, inside the
  // order) taken out, and entries placed at `pos`.
  void erase_many(std::span<const size_t> positions);
  void insert_many(size_t pos, std::span<const uint32_t> slots, std::span<const CardKind> kinds);

 private:
  static constexpr size_t kKinds = 8;
  struct Chunk {
    uint32_t size = 0;
    uint32_t rank = 0;
    std::array<uint32_t, kKinds> counts{};
    uint32_t slots[kChunk];
    CardKind kinds[kChunk];
  };

  void make_flat() const;
  void make_chunks() const;
  // The chunks changed: the flat form is stale.
  void chunks_changed() { flat_ = false; }
  // The flat form changed: the chunks are stale and dropped.
  void flat_changed();
  // The chunk holding position `pos` (< size) and the offset in it.
  std::pair<size_t, size_t> locate(size_t pos) const;
  // Ranks again from chunk `rank` on, and the running counts.
  void recount(size_t rank) const;
  // One entry of `kind` more (delta 1) or fewer (-1) in the chunk of `rank`.
  void count(size_t rank, CardKind kind, int delta);
  void split(size_t rank);

  size_t size_ = 0;
  // The flat form, and whether it is current.
  mutable PageVector<uint32_t> slots_;
  mutable PageVector<CardKind> kinds_;
  mutable bool flat_ = true;
  // The chunks in document order; for each slot its chunk; the running sums of the chunks'
  // sizes, and of their counts of each kind.
  mutable std::vector<std::unique_ptr<Chunk>> chunks_;
  mutable std::vector<Chunk*> chunk_of_;
  mutable PrefixSums sizes_;
  mutable std::array<PrefixSums, kKinds> counts_;
  mutable bool chunked_ = false;
};

}  // namespace quarvel
