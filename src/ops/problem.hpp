#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/model/idkind.hpp"

namespace quarvel {

// One dangling reference: an id a card uses that nothing in the deck defines. Problems order
// by variant, then by their fields in order (ids as signed integers, card names by their
// bytes, kinds by number).
struct Problem {
  // The far end of a stretch of ids that a problem names from its id on, as an interpolation
  // names them: every `step`-th id up to `last`.
  struct Through {
    int64_t last = 0;
    int64_t step = 1;
    friend auto operator<=>(const Through&, const Through&) = default;
  };
  struct CellSurface {
    int64_t cell = 0;
    int64_t surface = 0;
    friend auto operator<=>(const CellSurface&, const CellSurface&) = default;
  };
  struct CellMaterial {
    int64_t cell = 0;
    int64_t material = 0;
    friend auto operator<=>(const CellMaterial&, const CellMaterial&) = default;
  };
  // `#n` or `LIKE n BUT`.
  struct CellCell {
    int64_t cell = 0;
    int64_t referred = 0;
    friend auto operator<=>(const CellCell&, const CellCell&) = default;
  };
  // A universe of the cell's FILL, or a stretch of them.
  struct CellUniverse {
    int64_t cell = 0;
    int64_t universe = 0;
    std::optional<Through> through = std::nullopt;
    friend auto operator<=>(const CellUniverse&, const CellUniverse&) = default;
  };
  // A TRCL number of the cell or a transform number of its FILL.
  struct CellTransform {
    int64_t cell = 0;
    int64_t transform = 0;
    friend auto operator<=>(const CellTransform&, const CellTransform&) = default;
  };
  struct SurfaceTransform {
    int64_t surface = 0;
    int64_t transform = 0;
    friend auto operator<=>(const SurfaceTransform&, const SurfaceTransform&) = default;
  };
  // A negative number in a surface's transform position: the surface it is periodic with.
  struct SurfaceSurface {
    int64_t surface = 0;
    int64_t referred = 0;
    friend auto operator<=>(const SurfaceSurface&, const SurfaceSurface&) = default;
  };
  // `card` is the data card's name as written, "#" for a vertical-format table.
  struct DataCard {
    std::string card;
    IdKind kind = IdKind::Cell;
    int64_t id = 0;
    std::optional<Through> through = std::nullopt;
    friend auto operator<=>(const DataCard&, const DataCard&) = default;
  };

  std::variant<CellSurface, CellMaterial, CellCell, CellUniverse, CellTransform, SurfaceTransform,
               SurfaceSurface, DataCard>
      form;

  // "cell 1: references undefined surface 2", "cell 1: fill references undefined universes 2 to
  // 9" and the like.
  std::string text() const;
  friend bool operator==(const Problem&, const Problem&) = default;
  friend auto operator<=>(const Problem&, const Problem&) = default;
};

}  // namespace quarvel
