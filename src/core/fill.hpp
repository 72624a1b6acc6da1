#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/diagnostic.hpp"
#include "core/param.hpp"
#include "syntax/card.hpp"

namespace quarvel {

// One element of a lattice fill: a universe and its transform.
struct FillEntry {
  int64_t universe = 0;
  std::optional<TransformSpec> transform;
  friend bool operator==(const FillEntry&, const FillEntry&) = default;
};

// An inclusive lattice index range.
struct FillRange {
  int32_t lo = 0;
  int32_t hi = 0;
  friend bool operator==(const FillRange&, const FillRange&) = default;
};

// A cell's FILL: one universe with an optional transform, or a lattice array of entries over
// three index ranges, the first index varying fastest.
struct Fill {
  struct Single {
    int64_t universe = 0;
    std::optional<TransformSpec> transform;
    friend bool operator==(const Single&, const Single&) = default;
  };
  struct Array {
    std::array<FillRange, 3> ranges;
    std::vector<FillEntry> entries;
    friend bool operator==(const Array&, const Array&) = default;
  };

  std::variant<Single, Array> form;

  // `fill=5 (3)`, `*fill=5 (0 0 0 ...)`, `fill=0:1 0:0 0:0 1 2`: every entry written out, `*`
  // when the inline transforms are in degrees; none when they disagree on degrees.
  std::optional<std::string> to_param() const;
  friend bool operator==(const Fill&, const Fill&) = default;
};

namespace param {

// No fill array holds more elements than this.
inline constexpr uint64_t kMaxFillElements = uint64_t{1} << 26;

// A FILL value over the token range [start, end); `degrees` for `*FILL`.
std::expected<Fill, ReadError> read_fill(const Card& card, size_t start, size_t end, bool degrees);

// What read_fill would fail with, if anything, without building the entries: a short card
// can describe millions of them.
std::expected<void, ReadError> check_fill(const Card& card, size_t start, size_t end, bool degrees);

}  // namespace param

}  // namespace quarvel
