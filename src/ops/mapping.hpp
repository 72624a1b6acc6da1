#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "syntax/storage.hpp"

namespace quarvel::ops {

// Mixes a seed drawn once per process into every id, so a caller's choice of ids cannot
// steer the map into long probe chains.
struct SeededHash {
  size_t operator()(int64_t id) const;
};

using RenumberMap = boost::unordered_flat_map<int64_t, int64_t, SeededHash>;
// Ids and their new values in the order given; a later pair of the same id wins.
using IdPairs = std::vector<std::pair<int64_t, int64_t>>;

// A pure function from id to id, read by many workers at once: either a table of new ids
// (ids it does not hold keep their value) or a move of every id by a delta.
class IdMapping {
 public:
  // Two's-complement: an offset that leaves the i64 range wraps.
  int64_t operator()(int64_t id) const {
    switch (form_) {
      case Form::Dense: {
        uint64_t at = static_cast<uint64_t>(id) - static_cast<uint64_t>(shift_);
        return at < dense_.size() ? dense_[at] : id;
      }
      case Form::Sparse: {
        auto it = sparse_.find(id);
        return it == sparse_.end() ? id : it->second;
      }
      case Form::Offset:
        break;
    }
    return static_cast<int64_t>(static_cast<uint64_t>(id) + static_cast<uint64_t>(shift_));
  }
  // Whether id + delta leaves the i64 range; always false for a table.
  bool overflows(int64_t id) const;
  // The delta of an offset; none for a table.
  std::optional<int64_t> delta() const;
  bool is_table() const { return form_ != Form::Offset; }
  // How many ids a table moves; 0 for an offset.
  size_t moved() const { return moved_; }
  // Calls visit(id, new_id) for each id a table moves; never for an offset.
  template <class Visit>
  void for_each_moved(Visit&& visit) const {
    if (form_ == Form::Sparse)
      for (const auto& [from, to] : sparse_)
        visit(from, to);
    if (form_ == Form::Dense)
      for (size_t at = 0; at < dense_.size(); ++at)
        if (dense_[at] != slot_id(at)) visit(slot_id(at), dense_[at]);
  }

 private:
  friend IdMapping renumber_mapping(const IdPairs& pairs);
  friend IdMapping offset_mapping(int64_t delta);
  // An offset by `shift`; a table whose dense array starts at id `shift`; or a hashed table.
  enum class Form : uint8_t { Offset, Dense, Sparse };
  IdMapping(Form form, int64_t shift) : form_(form), shift_(shift) {}
  // The id whose new id a dense table holds at `at`.
  int64_t slot_id(uint64_t at) const {
    return static_cast<int64_t>(static_cast<uint64_t>(shift_) + at);
  }

  Form form_;
  int64_t shift_;
  size_t moved_ = 0;
  // The new id of `shift_ + i` at i, every id its own when the table leaves it. References
  // name ids in no order, so most reads of a large table miss the caches; on huge pages they
  // miss the TLB far less (a lookup of a 555k-cell renumbering took about 12% fewer cycles).
  PageVector<int64_t> dense_;
  RenumberMap sparse_;  // only the ids that move
};

// The ids of the pairs move to their values; every other id stays.
IdMapping renumber_mapping(const IdPairs& pairs);
IdMapping renumber_mapping(const RenumberMap& map);
// Every id moves by `delta`.
IdMapping offset_mapping(int64_t delta);

}  // namespace quarvel::ops
