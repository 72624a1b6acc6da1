#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/unordered/unordered_flat_map.hpp>

namespace quarvel {

// The fast multiplicative hash of the id indices; the map mixes its bits further.
struct FxHash {
  size_t operator()(int64_t id) const {
    return static_cast<size_t>(static_cast<uint64_t>(id) * 0xf1357aea2e62a9c5ull);
  }
};

// id -> slot of the card that defines it.
using IdMap = boost::unordered_flat_map<int64_t, uint32_t, FxHash>;

}  // namespace quarvel
