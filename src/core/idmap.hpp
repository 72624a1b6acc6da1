#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>

#include "syntax/storage.hpp"

namespace quarvel {

// The fast multiplicative hash of the id indices; the map mixes its bits further.
struct FxHash {
  size_t operator()(int64_t id) const {
    return static_cast<size_t>(static_cast<uint64_t>(id) * 0xf1357aea2e62a9c5ull);
  }
};

// The absolute value of an id, where the smallest i64 stays itself instead of overflowing.
constexpr int64_t wrapping_abs(int64_t id) {
  return id < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(id)) : id;
}

// id -> slot of the card that defines it. A large index lives in huge pages, as the parse's
// other large arrays do: filling and copying one is bound by first touch of fresh pages.
using IdMap = boost::unordered_flat_map<int64_t, uint32_t, FxHash, std::equal_to<int64_t>,
                                        PageAllocator<std::pair<const int64_t, uint32_t>>>;

}  // namespace quarvel
