/*
 * Checks RealTokens, which clamps a token range to the card and then walks its token indices,
 * skipping comment and ampersand tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/readers/range.hpp"

namespace quarvel {
namespace {

// Tokens of `1 $ c\n     & 2 3 &`: 1 (0), comment (1), & (2), 2 (3), 3 (4), & (5).
TEST(RealTokens, SkipsCommentsAndAmpersandsWithinTheClampedRange) {
  Card card("1 $ c\n     & 2 3 &", CardKind::Cell);
  ASSERT_EQ(card.tokens().size(), 6u);
  struct {
    TokenRange range;
    std::vector<size_t> indices;
    size_t bound;
  } cases[] = {
      {{0, 6}, {0, 3, 4}, 6}, {{1, 6}, {3, 4}, 5}, {{1, 3}, {}, 2}, {{4, 99}, {4}, 2},
      {{0, 0}, {}, 0},        {{5, 2}, {}, 0},     {{7, 9}, {}, 0},
  };
  for (const auto& c : cases) {
    RealTokens real(card, c.range);
    std::vector<size_t> got;
    for (size_t i : real)
      got.push_back(i);
    EXPECT_EQ(got, c.indices) << c.range.start << ".." << c.range.end;
    // bound is the width of the clamped range, not the count of yielded indices: 4..99 clamps to
    // 4..6, giving 2, and a reversed or past-the-end range gives 0.
    EXPECT_EQ(real.bound(), c.bound) << c.range.start << ".." << c.range.end;
  }
}

}  // namespace
}  // namespace quarvel
