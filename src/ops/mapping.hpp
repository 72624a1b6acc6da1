#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include <boost/unordered/unordered_flat_map.hpp>

namespace quarvel::ops {

// Mixes a seed drawn once per process into every id, so a caller's choice of ids cannot
// steer the map into long probe chains.
struct SeededHash {
  size_t operator()(int64_t id) const;
};

using RenumberMap = boost::unordered_flat_map<int64_t, int64_t, SeededHash>;

// A pure function from id to id, read by many workers at once: either a table of new ids
// (ids it does not hold keep their value) or a move of every id by a delta.
class IdMapping {
 public:
  // Two's-complement: an offset that leaves the i64 range wraps.
  int64_t operator()(int64_t id) const;
  // Whether id + delta leaves the i64 range; always false for a table.
  bool overflows(int64_t id) const;
  // The delta of an offset; none for a table.
  std::optional<int64_t> delta() const;
  // The table, null for an offset.
  const RenumberMap* table() const { return std::get_if<RenumberMap>(&form_); }

 private:
  friend IdMapping renumber_mapping(RenumberMap map);
  friend IdMapping offset_mapping(int64_t delta);
  explicit IdMapping(std::variant<RenumberMap, int64_t> form) : form_(std::move(form)) {}

  std::variant<RenumberMap, int64_t> form_;
};

// The ids of the map move to their values; every other id stays.
IdMapping renumber_mapping(RenumberMap map);
// Every id moves by `delta`.
IdMapping offset_mapping(int64_t delta);

}  // namespace quarvel::ops
