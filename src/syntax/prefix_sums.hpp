#pragma once

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace quarvel {

// Running sums of a list of counts that change one at a time (a Fenwick tree): changing a count,
// the sum before an index and the index a sum falls in all cost the logarithm of the list's
// length, where a plain array of running sums would be rewritten past every change.
class PrefixSums {
 public:
  // Sums of `n` counts, count i being `count(i)`.
  template <class Count>
  void build(size_t n, Count&& count) {
    tree_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
      tree_[i] += count(i - 1);
      if (size_t up = i + (i & -i); up <= n) tree_[up] += tree_[i];
    }
  }

  void add(size_t i, int64_t delta) {
    for (++i; i < tree_.size(); i += i & -i)
      tree_[i] = static_cast<uint32_t>(tree_[i] + delta);
  }

  // The sum of counts [0, i).
  uint32_t before(size_t i) const {
    uint32_t sum = 0;
    for (; i > 0; i -= i & -i)
      sum += tree_[i];
    return sum;
  }

  uint32_t total() const { return before(tree_.size() - 1); }

  // The index whose span of sums holds `at` (< total, every count above 0) and `at` less the
  // sum before it.
  std::pair<size_t, uint32_t> find(uint32_t at) const { return descend(at, true); }
  // The first index at whose end the sum reaches `sum` (>= 1, <= total).
  size_t reaching(uint32_t sum) const { return descend(sum, false).first; }

 private:
  std::pair<size_t, uint32_t> descend(uint32_t rest, bool inclusive) const {
    size_t i = 0, n = tree_.size() - 1;
    for (size_t step = n ? std::bit_floor(n) : 0; step > 0; step >>= 1)
      if (i + step <= n && (inclusive ? tree_[i + step] <= rest : tree_[i + step] < rest)) {
        i += step;
        rest -= tree_[i];
      }
    return {i, rest};
  }

  std::vector<uint32_t> tree_{0};
};

}  // namespace quarvel
