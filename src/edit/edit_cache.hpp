#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/readers/data.hpp"
#include "edit/vector_target.hpp"
#include "syntax/card.hpp"

namespace quarvel::edit {

// What edits made one after another read once and keep, each with the mark of the card text
// it was read from (Card::mark), so that a run of them does not read a long card once an
// edit. Held beside the model by whoever runs the run of edits; a model changed by anything
// else, or another model, finds its entries stale: only a mark or a data version that still
// matches lets one be used.
struct EditCache {
  // The last fraction token of the material that last had an entry appended.
  struct EntriesEnd {
    uint32_t slot = 0;
    TextMark mark;
    size_t last_fraction = 0;
  };
  std::optional<EntriesEnd> entries_end;
  // The first entries of the material whose fraction was last set, while it is the text they
  // were read from: a run of edits on one long material reads it once, as far as they reach.
  struct Entries {
    uint32_t slot = 0;
    TextMark mark;
    data::MaterialPrefix read;
  };
  std::optional<Entries> material_entries;
  // A per-cell or per-surface card whose value words all read, as it was then; `plain` when
  // they were digits only, so that its entry n is its value word n.
  struct ValuesRead {
    uint32_t slot = 0;
    TextMark mark;
    bool plain = false;
  };
  std::vector<ValuesRead> values_read;
  // The per-cell (0) and per-surface (1) cards of the data block as last found, with the data
  // version of the tree (Cst::data_version) and the count of data cards before the data block
  // they were found at: the horizontal cards and the headers of the tables in document order,
  // and the rows of each table, in the order of the headers.
  struct FoundTargets {
    uint64_t data_version = 0;
    size_t data_before = 0;
    std::vector<vectors::Target> targets;
    std::vector<vectors::TableRows> tables;
  };
  std::array<std::optional<FoundTargets>, 2> vector_targets;
};

// The cache a run of edits keeps, else `scratch` made for the one edit that no run keeps, only
// then: the edits of a run cost a fraction of a microsecond.
inline EditCache& cache_or(EditCache* cache, std::optional<EditCache>& scratch) {
  return cache ? *cache : scratch.emplace();
}

}  // namespace quarvel::edit
