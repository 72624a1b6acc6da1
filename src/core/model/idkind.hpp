#pragma once

#include <cstdint>
#include <string_view>

namespace quarvel {

// The kinds of MCNP numbers the model indexes, renumbers and reports.
enum class IdKind : uint8_t {
  Cell = 0,
  Surface = 1,
  Material = 2,
  Transform = 3,
  Universe = 4,
  Tally = 5
};

// "cell", "surface", "material", "transform", "universe", "tally".
constexpr std::string_view id_kind_word(IdKind kind) {
  constexpr std::string_view kWords[] = {"cell",      "surface",  "material",
                                         "transform", "universe", "tally"};
  return kWords[static_cast<uint8_t>(kind)];
}

}  // namespace quarvel
