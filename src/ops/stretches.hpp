#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/model/idmap.hpp"
#include "ops/problem.hpp"

// The ids that a run of a card stands for, checked against the defined ones by range: a short
// card can stand for millions of ids.
namespace quarvel::ops {

// The ids lo, lo + step, ... up to hi (lo not above hi, step at least 1, hi − lo a multiple of
// step).
struct Stretch {
  int64_t lo = 0;
  int64_t hi = 0;
  int64_t step = 1;
  friend bool operator==(const Stretch&, const Stretch&) = default;
};

// The magnitudes of the ids first, first + step, ... (`count` of them, step not 0), as ids are
// looked up: 0 left out, and those below 0 and those above each as one ascending stretch.
std::vector<Stretch> magnitudes(int64_t first, int64_t step, uint64_t count);

// The ids of a kind that a deck defines, gathered and put in order on first use, once, from
// whichever thread asks first.
class SortedIds {
 public:
  explicit SortedIds(std::function<std::vector<int64_t>()> gather) : gather_(std::move(gather)) {}

  // Calls missing(stretch) for each longest stretch of `s` that holds no defined id, in
  // ascending order: a binary search, then a step per defined id between s.lo and s.hi.
  template <class Missing>
  void each_missing(const Stretch& s, const Missing& missing) const {
    const std::vector<int64_t>& ids = sorted();
    auto at = std::lower_bound(ids.begin(), ids.end(), s.lo);
    auto end = std::upper_bound(at, ids.end(), s.hi);
    int64_t next = s.lo;  // the first id of the stretch not yet passed
    for (; at != end; ++at) {
      uint64_t from_lo = static_cast<uint64_t>(*at) - static_cast<uint64_t>(s.lo);
      if (from_lo % static_cast<uint64_t>(s.step) != 0) continue;
      if (*at > next) missing(Stretch{next, *at - s.step, s.step});
      if (*at == s.hi) return;
      next = *at + s.step;
    }
    missing(Stretch{next, s.hi, s.step});
  }

 private:
  const std::vector<int64_t>& sorted() const;

  std::function<std::vector<int64_t>()> gather_;
  mutable std::once_flag once_;
  mutable std::vector<int64_t> ids_;
};

// The ids of an index.
std::vector<int64_t> ids_of(const IdMap& index);

// Joins, in a sorted list of problems, each stretch that an interpolation names with the ids
// and stretches of the same card beside it or inside it, so that a missing stretch is one
// problem; ids written one by one stay apart.
void join_stretches(std::vector<Problem>& problems);

}  // namespace quarvel::ops
