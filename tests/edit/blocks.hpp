#pragma once

#include <array>
#include <cstddef>

#include "core/model.hpp"

namespace quarvel::test {

// How many cell, surface and data cards a deck holds: a card written into the wrong block, or
// swallowed by a continuation, reads back as another kind or not at all.
inline std::array<size_t, 3> block_counts(const Model& m) {
  std::array<size_t, 3> out{};
  for (CardKind k : m.cst.kinds())
    if (k == CardKind::Cell || k == CardKind::Surface || k == CardKind::Data)
      ++out[static_cast<size_t>(k) - 1];
  return out;
}

}  // namespace quarvel::test
