#pragma once

#include <cstdint>
#include <vector>

#include "syntax/cst.hpp"

namespace quarvel::test {

// The slots of a tree in document order, and their kinds.
inline std::vector<uint32_t> order(const Cst& cst) {
  std::vector<uint32_t> out;
  for (Order::Entry e : cst.entries())
    out.push_back(e.slot);
  return out;
}

inline std::vector<CardKind> kinds(const Cst& cst) {
  std::vector<CardKind> out;
  for (Order::Entry e : cst.entries())
    out.push_back(e.kind);
  return out;
}

}  // namespace quarvel::test
