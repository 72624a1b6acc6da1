#include "ops/problem.hpp"

#include <string_view>

namespace quarvel {

namespace {

std::string card_says(std::string_view card, int64_t own, std::string_view what, int64_t id) {
  return std::string(card) + " " + std::to_string(own) + ": " + std::string(what) + " " +
         std::to_string(id);
}

std::string cell_says(int64_t cell, std::string_view what, int64_t id) {
  return card_says("cell", cell, what, id);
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
      return cell_says(p.cell, "fill references undefined universe", p.universe);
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
      return "data card " + p.card + ": references undefined " + std::string(id_kind_word(p.kind)) +
             " " + std::to_string(p.id);
    }
  };
  return std::visit(Text{}, form);
}

}  // namespace quarvel
