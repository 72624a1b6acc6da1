#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "core/model/model.hpp"
#include "core/readers/affine.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/expr.hpp"
#include "core/readers/fill.hpp"
#include "core/readers/param.hpp"
#include "core/readers/values.hpp"

// Read-only views of one card of a model. A view is a model and a slot; every reader lays the
// card out afresh, so it always reads the current text, and allocates only what it returns.
// The string_views it hands out point into the card's text and die at the next edit.
// A view over a removed slot is a caller's fault: std::logic_error.
namespace quarvel::view {

// A cell card (any card, laid out as a cell).
struct Cell {
  const Model* model = nullptr;
  uint32_t slot = 0;

  // The value of the first `IMP:list` whose list names the particle.
  std::expected<std::optional<double>, ReadError> importance(std::string_view particle) const;
  // The first parameter whose keyword is `keyword` (ASCII case ignored; star and particles
  // not looked at).
  std::optional<ParamSpan> param_span(std::string_view keyword) const;
  // The first parameter whose full name (`imp:n`, `u`) is `key`, ASCII case ignored.
  std::optional<CellParam> param(std::string_view key) const;
  std::vector<SurfaceRef> surface_refs() const;
  // The surface numbers of the geometry, sign and facet dropped.
  std::vector<int64_t> surface_ids() const;
  // The surface numbers of the geometry, negated for a `-` sense.
  std::vector<int64_t> signed_surfaces() const;
  // The n of every `#n`, then the n of `LIKE n BUT`.
  std::vector<int64_t> cell_refs() const;
  std::expected<Expr, ReadError> geometry_expr() const;
  // The layout reads and neither the geometry nor the parameters have a problem.
  bool well_formed() const;
  std::expected<std::optional<double>, ReadError> density_override() const;
  std::expected<std::optional<int64_t>, ReadError> material_override() const;
  std::expected<std::optional<Fill>, ReadError> fill() const;
  // The universes and transforms of the FILL, its array not written out.
  std::expected<std::optional<FillNames>, ReadError> fill_names() const;
  std::expected<std::optional<TransformSpec>, ReadError> trcl() const;
  std::expected<std::optional<uint8_t>, ReadError> lattice() const;
  std::expected<std::optional<int64_t>, ReadError> universe() const;
};

struct Surface {
  const Model* model = nullptr;
  uint32_t slot = 0;

  // The mnemonic as written.
  std::optional<std::string_view> mnemonic() const;
};

// An `Mn` card (any card with a head).
struct Material {
  const Model* model = nullptr;
  uint32_t slot = 0;

  std::optional<int64_t> id() const;
  std::vector<MaterialEntry> entries() const;
  // How many entries() holds; nothing is read again while the entries the edits noted for the
  // card are those of its text.
  size_t entry_count() const;
  // Every pair and the keyword section read.
  bool well_formed() const;
  // The first entry whose ZAID is `zaid` (ASCII case ignored), else, for a `zaid` without a
  // `.`, the first whose ZAID before its `.` is `zaid`: `1001` finds `1001.80c`.
  std::optional<size_t> entry_index(std::string_view zaid) const;
  std::expected<std::vector<KeywordEntry>, ReadError> keywords() const;
};

// A `TRn` or `*TRn` card (any card with a head).
struct Transform {
  const Model* model = nullptr;
  uint32_t slot = 0;

  std::optional<int64_t> id() const;
  std::expected<Affine, ReadError> affine() const;
  bool well_formed() const;
};

struct DataCard {
  const Model* model = nullptr;
  uint32_t slot = 0;

  // The name word as written: `F4` of `*F4:N`.
  std::optional<std::string_view> name() const;
  // The particle designator as written: `N` of `F4:N`.
  std::optional<std::string_view> particle() const;
  // The tokens after the head (and particle designator) to the card's end; every token of a
  // card without a head.
  Values values() const;
  std::expected<std::vector<KeywordEntry>, ReadError> keyword_entries(
      std::span<const std::string_view> keywords) const;
};

// The map a cell's transform stands for in the model: a TR card's, or the inline
// values'.
std::expected<Affine, Fault> affine(const TransformSpec& spec, const Model& model);

}  // namespace quarvel::view
