#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "core/readers/param.hpp"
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

// A stretch of a fill array's entries as written: `count` universes first, first + step, ...
// (`count` times `first` when step is 0).
struct UniverseRun {
  int64_t first = 0;
  int64_t step = 0;
  uint64_t count = 0;
  friend bool operator==(const UniverseRun&, const UniverseRun&) = default;
};

// What a FILL names, its elements not written out: its universe runs and the transforms given
// with them, in order. A short card can describe millions of elements but only as many runs
// as it has tokens.
struct FillNames {
  std::vector<UniverseRun> runs;
  std::vector<TransformSpec> transforms;

  // `visit` of each universe of the runs, once per run: a repeat costs one call.
  template <class Visit>
  void for_each_universe(const Visit& visit) const {
    for (const UniverseRun& run : runs)
      for (uint64_t k = 0; k < (run.step == 0 ? std::min<uint64_t>(run.count, 1) : run.count); ++k)
        visit(static_cast<int64_t>(static_cast<uint64_t>(run.first) +
                                   k * static_cast<uint64_t>(run.step)));
  }
};

namespace param {

// No fill array holds more elements than this.
inline constexpr uint64_t kMaxFillElements = uint64_t{1} << 26;

// A FILL value over the token range [start, end); `degrees` for `*FILL`.
std::expected<Fill, ReadError> read_fill(const Card& card, size_t start, size_t end, bool degrees);

// The universes and transforms of a FILL value as read_fill reads it, failing alike.
std::expected<FillNames, ReadError> read_fill_names(const Card& card, size_t start, size_t end,
                                                    bool degrees);

// What read_fill would fail with, if anything, without building the entries: a short card
// can describe millions of them.
std::expected<void, ReadError> check_fill(const Card& card, size_t start, size_t end, bool degrees);

}  // namespace param

}  // namespace quarvel
