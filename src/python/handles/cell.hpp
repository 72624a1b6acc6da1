#pragma once

// The members of Cell that read and rewrite its geometry (the class table in cell.cpp lists
// them among the others), and the reader and editor of a checked cell.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/readers/cell.hpp"
#include "core/readers/expr.hpp"
#include "edit/cell_mut.hpp"
#include "edit/edit_error.hpp"
#include "python/handles/frame.hpp"

namespace quarvel::handles {

using CellRead = Read<CellCard>;
using CellWrite = Write<CellCard>;

namespace cell_geometry {

std::vector<int64_t> signed_surfaces(CellRead c);
std::vector<int64_t> surface_ids(CellRead c);
std::vector<int64_t> cell_refs(CellRead c);
std::vector<GeometryTerm> geometry(CellRead c);
std::expected<Expr, ReadError> geometry_expr(CellRead c);
std::string geometry_text(CellRead c);
std::expected<void, EditError> set_geometry_text(CellWrite c, std::string text);
// A negative position counts from the end, resolved once against the current terms.
std::expected<void, EditError> set_geometry_term(CardHandle& handle, int64_t position,
                                                 std::string text);
std::expected<void, EditError> insert_geometry_term(CellWrite c, uint64_t position,
                                                    std::string text);

}  // namespace cell_geometry
}  // namespace quarvel::handles
