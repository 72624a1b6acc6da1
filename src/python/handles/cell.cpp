// The live handle onto a cell card.

#include "core/cell.hpp"
#include "core/view.hpp"
#include "python/handles/frame.hpp"

namespace quarvel::handles {
namespace {

HandleClass<CellCard> cell_class(
    "A live handle onto a cell card. Reads reflect current model state; a handle to\n"
    "a removed cell raises `ValueError` on use.");

}  // namespace

bool CellCard::accepts(const Model&, uint32_t, const Card& card) {
  return !model::is_read_card(card);
}

std::optional<int64_t> CellCard::id(const Model& m, uint32_t slot) {
  return cell::layout(*m.cst.get(slot)).id;
}

bool CellCard::well_formed(const Model& m, uint32_t slot) {
  return view::Cell{&m, slot}.well_formed();
}

py::Class<CardHandle>& CellCard::python_class() {
  return cell_class.get();
}

}  // namespace quarvel::handles
