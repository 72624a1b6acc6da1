/*
 * Turns each Problem into a one-line message by visiting its variant `form` with a local set of
 * overloads, one per alternative. Each message names the referring card and its number, then what
 * it references. Cell fills and data cards can name a stretch of ids through ids_said; the other
 * cases name a single id through card_says.
 */
#include "ops/problem.hpp"

#include <string_view>

namespace quarvel {

namespace {

// Joins the parts with fixed separators: ("surface", 5, "references undefined transform", 3) gives
// "surface 5: references undefined transform 3".
std::string card_says(std::string_view card, int64_t own, std::string_view what, int64_t id) {
  return std::string(card) + " " + std::to_string(own) + ": " + std::string(what) + " " +
         std::to_string(id);
}

std::string cell_says(int64_t cell, std::string_view what, int64_t id) {
  return card_says("cell", cell, what, id);
}

// "universe 2", or for a stretch "universes 2 to 9" and "universes 2 to 8 in steps of 2".
std::string ids_said(IdKind kind, int64_t id, const std::optional<Problem::Through>& through) {
  if (!through) return std::string(id_kind_word(kind)) + " " + std::to_string(id);
  // Indexed straight by the kind's underlying value, so the plural words must stay in the same
  // order as IdKind's enumerators.
  constexpr std::string_view kMany[] = {"cells",      "surfaces",  "materials",
                                        "transforms", "universes", "tallies"};
  std::string out = std::string(kMany[static_cast<uint8_t>(kind)]) + " " + std::to_string(id) +
                    " to " + std::to_string(through->last);
  // A step of 1 is a plain run, so the suffix is written only for other steps.
  if (through->step != 1) out += " in steps of " + std::to_string(through->step);
  return out;
}

}  // namespace

std::string Problem::text() const {
  struct Text {
    std::string operator()(const CellSurface& p) const {
      return cell_says(p.cell, "references undefined surface", p.surface);
    }
    std::string operator()(const CellMaterial& p) const {
      return cell_says(p.cell, "references undefined material", p.material);
    }
    std::string operator()(const CellCell& p) const {
      return cell_says(p.cell, "references undefined cell", p.referred);
    }
    std::string operator()(const CellUniverse& p) const {
      return "cell " + std::to_string(p.cell) + ": fill references undefined " +
             ids_said(IdKind::Universe, p.universe, p.through);
    }
    std::string operator()(const CellTransform& p) const {
      return cell_says(p.cell, "references undefined transform", p.transform);
    }
    std::string operator()(const SurfaceTransform& p) const {
      return card_says("surface", p.surface, "references undefined transform", p.transform);
    }
    std::string operator()(const SurfaceSurface& p) const {
      return card_says("surface", p.surface, "references undefined surface", p.referred);
    }
    std::string operator()(const DataCard& p) const {
      return "data card " + p.card + ": references undefined " + ids_said(p.kind, p.id, p.through);
    }
  };
  // std::visit needs an overload for every alternative of `form`, so adding a problem kind without
  // a case here fails to compile.
  return std::visit(Text{}, form);
}

}  // namespace quarvel
