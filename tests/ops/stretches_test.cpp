/*
 * Checks two stretch helpers against tables of expected stretches: magnitudes, which splits an
 * arithmetic run of ids into stretches of absolute values, and SortedIds::each_missing, which
 * reports the parts of a run not among a given set of ids.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "ops/stretches.hpp"

namespace quarvel::ops {

// Lets gtest print stretches in failure messages.
std::ostream& operator<<(std::ostream& os, const Stretch& s) {
  return os << "{" << s.lo << ".." << s.hi << " by " << s.step << "}";
}

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// A run's ids are looked up by magnitude: those below 0 and those above are a stretch each,
// ascending, and 0 is no id.
TEST(Stretches, MagnitudesOfARun) {
  struct {
    int64_t first, step;
    uint64_t count;
    std::vector<Stretch> magnitudes;
  } cases[] = {
      {1, 1, 5, {{1, 5, 1}}},
      {5, -1, 5, {{1, 5, 1}}},
      {-3, 1, 7, {{1, 3, 1}, {1, 3, 1}}},
      {-7, 3, 5, {{1, 7, 3}, {2, 5, 3}}},
      {-9, -2, 3, {{9, 13, 2}}},
      {0, 2, 1, {}},
      {0, 5, 2, {{5, 5, 5}}},
      // The smallest id has no magnitude among ids.
      {kMin, 1, 2, {{kMax, kMax, 1}}},
      {kMax - 4, 2, 3, {{kMax - 4, kMax, 2}}},
  };
  // Example: -7 by 3, five ids, gives -7, -4, -1, 2, 5, so magnitudes 1..7 by 3 and 2..5 by 3.
  for (const auto& c : cases)
    EXPECT_EQ(magnitudes(c.first, c.step, c.count), c.magnitudes)
        << c.first << " by " << c.step << " x" << c.count;
}

TEST(Stretches, MissingStretchesBetweenTheDefinedIds) {
  // Source ids come unsorted, with 3 repeated, and include kMax, so the last case covers the top
  // edge.
  SortedIds ids([] { return std::vector<int64_t>{9, 3, 5, 3, 20, kMax}; });
  struct {
    Stretch run;
    std::vector<Stretch> missing;
  } cases[] = {
      {{1, 10, 1}, {{1, 2, 1}, {4, 4, 1}, {6, 8, 1}, {10, 10, 1}}},
      {{3, 9, 2}, {{7, 7, 2}}},
      {{1, 13, 4}, {{1, 1, 4}, {13, 13, 4}}},
      {{3, 5, 1}, {{4, 4, 1}}},
      {{21, 30, 1}, {{21, 30, 1}}},
      {{9, 9, 1}, {}},
      {{kMax - 3, kMax, 1}, {{kMax - 3, kMax - 1, 1}}},
  };
  for (const auto& c : cases) {
    std::vector<Stretch> got;
    // Gathers missing stretches in callback order. For 3..9 by 2, only 7 is undefined.
    ids.each_missing(c.run, [&](const Stretch& s) { got.push_back(s); });
    EXPECT_EQ(got, c.missing) << c.run;
  }
}

}  // namespace
}  // namespace quarvel::ops
