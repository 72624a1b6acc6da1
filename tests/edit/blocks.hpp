#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "doc_order.hpp"

namespace quarvel::test {

// How many cell, surface and data cards a deck holds: a card written into the wrong block, or
// swallowed by a continuation, reads back as another kind or not at all.
inline std::array<size_t, 3> block_counts(const Model& m) {
  std::array<size_t, 3> out{};
  for (CardKind k : test::kinds(m.cst()))
    if (k == CardKind::Cell || k == CardKind::Surface || k == CardKind::Data)
      ++out[static_cast<size_t>(k) - 1];
  return out;
}

// The texts of a deck's cards in document order: a card that reads back joined to another, or
// cut in two, changes them.
inline std::vector<std::string> card_texts(const Model& m) {
  std::vector<std::string> out;
  for (const Card& c : m.cst().cards())
    out.emplace_back(c.text());
  return out;
}

}  // namespace quarvel::test
