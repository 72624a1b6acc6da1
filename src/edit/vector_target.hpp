#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/model/idmap.hpp"
#include "syntax/prefix_sums.hpp"

// A data card that holds one entry per cell (or per surface) by position.
namespace quarvel::vectors {

// One such card: a horizontal card with the token of its first value, or a card of a
// vertical-format table (`header` for the one holding the `#` line).
struct Target {
  struct Horizontal {
    uint32_t slot = 0;
    size_t first_value = 0;
    friend bool operator==(const Horizontal&, const Horizontal&) = default;
  };
  struct Vertical {
    uint32_t slot = 0;
    bool header = false;
    friend bool operator==(const Vertical&, const Vertical&) = default;
  };
  std::variant<Horizontal, Vertical> form;
  friend bool operator==(const Target&, const Target&) = default;
};

// The rows of one vertical-format table, a line of its cards each, in document order, as its
// cards read when they were found. A removal finds its row here instead of reading every row
// of the table: rows taken out since stay, marked gone, so that the others keep their indices,
// and a row cut out of a card of several rows is noted with the bytes it took, so that the rows
// after it in that card are found where they moved.
struct TableRows {
  // No row: the end of a list of rows with the same key.
  static constexpr uint32_t kNone = UINT32_MAX;
  // 24 bytes: a table of a million rows keeps about as much as its list of cards did.
  struct Row {
    int64_t key = 0;
    uint32_t slot = 0;
    // Where its line started in its card when found.
    uint32_t start = 0;
    // The next row with the same key, or kNone.
    uint32_t same_key = kNone;
    // How many rows of its card come before it: its card's first row is that many rows back.
    uint32_t card_row : 31 = 0;
    uint32_t keyed : 1 = 0;
  };
  uint32_t header = 0;
  std::vector<Row> rows;
  // 1 for each row left, 0 for a row gone: the row at an ordinal among those left.
  PrefixSums left;
  // The bytes each row cut out of its card took with it, 0 for the others.
  PrefixSums cut;
  // The rows left that have no key.
  size_t unkeyed = 0;
  // The first row left of each key.
  boost::unordered_flat_map<int64_t, uint32_t, FxHash> first_of_key;
};
static_assert(sizeof(TableRows::Row) == 24);

}  // namespace quarvel::vectors
