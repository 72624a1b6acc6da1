#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "core/model/model.hpp"
#include "edit/edit_cache.hpp"
#include "edit/edit_error.hpp"

namespace quarvel::edit {

// The edits of one `Mn` material card: its keywords, its ZAID / fraction entries (counted
// from 0 in card order) and its own number. A run of edits that keeps a `cache` reads a long
// card once; without one, each edit reads it afresh.
struct MaterialMut {
  Model* model = nullptr;
  uint32_t slot = 0;
  EditCache* cache = nullptr;

  // One of the sixteen material keywords (`gas`, `nlib`, ...), set or appended.
  std::expected<void, EditError> set_keyword(std::string_view name, std::string_view value);
  // False when the card has no such keyword.
  std::expected<bool, EditError> remove_keyword(std::string_view name);
  std::expected<void, EditError> set_fraction(size_t entry, double value);
  // Written as given, without a check of its form, as long as it is one word of its own.
  std::expected<void, EditError> set_zaid(size_t entry, std::string_view zaid);
  // After the last entry; before the keywords when the card has none.
  std::expected<void, EditError> add_entry(std::string_view zaid, double fraction);
  std::expected<void, EditError> remove_entry(size_t entry);
  // `M1` becomes `M7`; the cells that use the material keep their number.
  std::expected<void, EditError> set_id(int64_t id);

  // How many entries the card has, counted up to `at_most`: whether it has entry n reads the
  // first n + 1 only. And which one a ZAID names (as view::Material::entry_index finds it).
  // Both read as the entry edits read them: an edit that follows reads the card no more.
  std::expected<size_t, EditError> entry_count(size_t at_most = SIZE_MAX);
  std::expected<std::optional<size_t>, EditError> entry_index(std::string_view zaid);
};

// Adds a material card at the end of the data block, or right after the data card in slot
// `after`; a text that is no `Mn` card is refused and the deck left as it was.
std::expected<MaterialMut, EditError> add_material(Model& model, std::string_view text,
                                                   std::optional<uint32_t> after = std::nullopt);

}  // namespace quarvel::edit
