// The geometry members of Cell.

#include "python/handles/cell.hpp"

namespace quarvel::handles::cell_geometry {
namespace {

// Walks the geometry span of the layout. The geometry property returns this list, and
// set_geometry_term counts it.
std::vector<GeometryTerm> terms(const Card& card) {
  return cell::walk_geometry(card, cell::layout(card).geometry);
}

}  // namespace

std::vector<int64_t> signed_surfaces(CellRead c) {
  return view_of(c).signed_surfaces();
}

std::vector<int64_t> surface_ids(CellRead c) {
  return view_of(c).surface_ids();
}

std::vector<int64_t> cell_refs(CellRead c) {
  return view_of(c).cell_refs();
}

std::vector<GeometryTerm> geometry(CellRead c) {
  return terms(c.card);
}

std::expected<Expr, ReadError> geometry_expr(CellRead c) {
  return view_of(c).geometry_expr();
}

// The geometry tokens exactly as written, with no parsing into terms.
std::string geometry_text(CellRead c) {
  return cell::slice_tokens(c.card, cell::layout(c.card).geometry);
}

std::expected<void, EditError> set_geometry_text(CellWrite c, std::string text) {
  return mut_of(c).set_geometry(text);
}

// Counts the terms under a shared borrow and edits under an exclusive one, each with its own
// handle check.
std::expected<void, EditError> set_geometry_term(CardHandle& handle, int64_t position,
                                                 std::string text) {
  // Only negative positions are resolved here, under a separate shared borrow. With 4 terms, -1
  // becomes 3, and -5 becomes -1, which refuses with no_field.
  if (position < 0) {
    size_t count =
        py::Receive<CellRead>::with(handle, [](CellRead c) { return terms(c.card).size(); });
    position += static_cast<int64_t>(count);
    if (position < 0) return std::unexpected(EditError::no_field());
  }
  // A non-negative position passes through unchanged, so range checking is left to the edit.
  return py::Receive<CellWrite>::with(handle, [&](CellWrite c) {
    return mut_of(c).set_geometry_term(static_cast<size_t>(position), text);
  });
}

// The position is unsigned, so nothing here counts from the end.
std::expected<void, EditError> insert_geometry_term(CellWrite c, uint64_t position,
                                                    std::string text) {
  return mut_of(c).insert_geometry_term(position, text);
}

}  // namespace quarvel::handles::cell_geometry
