#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "syntax/storage.hpp"

namespace quarvel {

// An id kept as two halves of four bytes: an entry of an index is then 12 bytes where an
// int64_t key would pad it to 16. It reads and converts as the id it holds.
class IdKey {
 public:
  IdKey(int64_t id)
      : low_(static_cast<uint32_t>(id)),
        high_(static_cast<uint32_t>(static_cast<uint64_t>(id) >> 32)) {}
  operator int64_t() const {
    return static_cast<int64_t>(static_cast<uint64_t>(high_) << 32 | low_);
  }

 private:
  uint32_t low_;
  uint32_t high_;
};

// The fast multiplicative hash of the id indices; the map mixes its bits further.
struct FxHash {
  size_t operator()(int64_t id) const {
    return static_cast<size_t>(static_cast<uint64_t>(id) * 0xf1357aea2e62a9c5ull);
  }
};

struct IdEqual {
  bool operator()(int64_t a, int64_t b) const { return a == b; }
};

// The absolute value of an id, where the smallest i64 stays itself instead of overflowing.
constexpr int64_t wrapping_abs(int64_t id) {
  return id < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(id)) : id;
}

// id -> slot of the card that defines it. A large index lives in huge pages, as the parse's
// other large arrays do: filling and copying one is bound by first touch of fresh pages.
using IdMap = boost::unordered_flat_map<IdKey, uint32_t, FxHash, IdEqual,
                                        PageAllocator<std::pair<const IdKey, uint32_t>>>;

// A few ids, such as those more than one card has.
using IdSet = boost::unordered_flat_set<int64_t, FxHash>;

// A few slots.
using SlotSet = boost::unordered_flat_set<uint32_t>;

// Room for `more` inserts of new keys in `table` (an index, or a set of ids or slots): that
// many inserts then never rehash, so never allocate. An erase never takes room away: it frees
// an entry, and lowers the maximum load by one at most.
template <class Table>
void ensure_room(Table& table, size_t more) {
  if (table.size() + more <= table.max_load()) [[likely]]
    return;
  table.reserve(table.size() + more);
  if (table.size() + more <= table.max_load()) return;
  // Erases in overflowed groups lowered the maximum load, and a reserve that finds the table
  // large enough keeps it lowered: a table built anew has all of its load.
  Table fresh(table.get_allocator());
  fresh.reserve(table.size() + more);
  fresh.insert(table.begin(), table.end());
  table.swap(fresh);
}

}  // namespace quarvel
