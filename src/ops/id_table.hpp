#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/idmap.hpp"

namespace quarvel::ops {

// The ids of an index, asked many times over. Hash lookups of a large index miss the cache
// almost every time; when the ids lie close together, one bit per id in their span answers
// from a table a fraction of the index's size. Sparse ids, or too few questions to repay a
// pass over the index, keep asking the index itself.
class IdTable {
 public:
  // `questions`: about how many lookups will follow.
  IdTable(const IdMap& index, size_t questions);

  bool contains(int64_t id) const {
    if (bits_.empty()) return index_->contains(id);
    // Unsigned, so that an id below the span wraps to a large offset instead of overflowing.
    uint64_t offset = static_cast<uint64_t>(id) - static_cast<uint64_t>(low_);
    return offset < span_ && (bits_[offset / 64] >> (offset % 64) & 1) != 0;
  }

 private:
  const IdMap* index_;
  int64_t low_ = 0;
  uint64_t span_ = 0;
  std::vector<uint64_t> bits_;
};

}  // namespace quarvel::ops
