#include "ops/id_table.hpp"

#include <algorithm>

namespace quarvel::ops {

namespace {

// At most this many bits of table per id: a table no larger than the index's own entries.
constexpr uint64_t kBitsPerId = 64;

}  // namespace

IdTable::IdTable(const IdMap& index, size_t questions) : index_(&index) {
  // Reading the whole index once pays when the lookups come to a good part of its size.
  if (index.empty() || questions < index.size() / 4) return;
  int64_t low = index.begin()->first, high = low;
  for (const auto& [id, slot] : index) {
    low = std::min<int64_t>(low, id);
    high = std::max<int64_t>(high, id);
  }
  uint64_t last = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  if (last / kBitsPerId >= index.size()) return;
  low_ = low;
  span_ = last + 1;
  bits_.assign(last / 64 + 1, 0);
  for (const auto& [id, slot] : index) {
    uint64_t offset = static_cast<uint64_t>(id) - static_cast<uint64_t>(low);
    bits_[offset / 64] |= uint64_t{1} << (offset % 64);
  }
}

}  // namespace quarvel::ops
