/*
 * Gives a model's title and its numbers of cells, surfaces, materials and transforms. Cells and
 * surfaces are the order's count of that kind less the READ cards the model tracks, so they cost
 * the same on any deck. Materials and transforms walk every live card through count_numbered,
 * reading each data card's head anew at each call.
 */
#include "core/model/summary.hpp"

#include <algorithm>

#include "core/readers/data.hpp"
#include "syntax/lines.hpp"

namespace quarvel::model {

namespace {

// Cards of `kind` that pass `keep`, over the live cards in document order.
template <class Keep>
size_t count_cards(const Model& m, CardKind kind, Keep keep) {
  size_t n = 0;
  for (const Card& card : m.cst().cards())
    if (card.kind() == kind && keep(card)) ++n;
  return n;
}

size_t count_numbered(const Model& m, std::string_view mnemonic) {
  return count_cards(m, CardKind::Data, [&](const Card& card) {
    std::optional<DataHead> head = data::head(card);
    // A head without a number, such as a bare `m`, is not counted, and the name must equal the
    // mnemonic exactly.
    return head && head->number && head->name == mnemonic;
  });
}

}  // namespace

std::optional<std::string_view> title(const Model& m) {
  for (auto [slot, kind] : m.cst().entries())
    if (kind == CardKind::Title) return lines::without_break(m.cst().get(slot)->text());
  return std::nullopt;
}

size_t num_cells(const Model& m) {
  // READ cards sit in the cell block and are counted as cell cards by the order, so they are taken
  // back out here.
  return m.cst().count(CardKind::Cell) - m.read_cards(CardKind::Cell);
}

size_t num_surfaces(const Model& m) {
  return m.cst().count(CardKind::Surface) - m.read_cards(CardKind::Surface);
}

size_t num_materials(const Model& m) {
  return count_numbered(m, "m");
}

size_t num_transforms(const Model& m) {
  return count_numbered(m, "tr");
}

}  // namespace quarvel::model
