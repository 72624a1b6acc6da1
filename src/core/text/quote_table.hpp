#pragma once

#include <span>

namespace quarvel {

// An inclusive range of Unicode code points.
struct CodeRange {
  char32_t first;
  char32_t last;
};

// The code points that the quoted form writes as `\u{...}`, in ascending, disjoint ranges.
// Generated from the Unicode data by scripts/gen-unicode-table.
extern const std::span<const CodeRange> escaped_code_points;

}  // namespace quarvel
