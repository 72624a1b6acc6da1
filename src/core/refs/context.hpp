#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "core/model/idkind.hpp"
#include "core/model/idmap.hpp"
#include "core/refs/refs.hpp"
#include "syntax/cst.hpp"

namespace quarvel {

// The facts about a deck that the references of one data card can depend on: the kind of
// each source distribution's values, the tallies whose FT card holds ICD, and the
// vertical-format tables. Built once per whole-deck operation, then only read (from any
// thread).
struct Context {
  // The table a card belongs to, and whether the card holds the table's header line.
  struct InTable {
    size_t header = 0;
    bool is_header = false;
    friend bool operator==(const InTable&, const InTable&) = default;
  };

  std::vector<VerticalHeader> headers;
  boost::unordered_flat_map<int64_t, IdKind, FxHash> distributions;
  boost::unordered_flat_set<int64_t, FxHash> icd_tallies;
  boost::unordered_flat_map<uint32_t, InTable, FxHash> vertical;

  // One walk over the live data cards in document order; never fails.
  static Context build(const Cst& cst);
};

}  // namespace quarvel
