#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/model.hpp"
#include "core/readers/values.hpp"
#include "edit/edit_error.hpp"

// Edits of one field inside a card: cell parameters, keyword entries, surface coefficients and
// inline comments. The card is re-lexed afterwards but not checked, and no id changes. Each edit
// of a model makes its own change; the same edit through an open change takes part in it (the
// caller commits).
namespace quarvel::edit {

// Sets the value of the parameter whose full name (`u`, `imp:n`) is `key`, or adds it.
std::expected<void, EditError> set_cell_param(Model& model, uint32_t slot, std::string_view key,
                                              std::string_view value);
std::expected<void, EditError> set_cell_param(Model::Change& change, uint32_t slot,
                                              std::string_view key, std::string_view value);

// Appends one parameter written in card syntax (`imp:p=1`) unless the cell already has it, or
// a data card gives it for every cell.
std::expected<void, EditError> add_cell_param(Model& model, uint32_t slot, std::string_view text);
std::expected<void, EditError> add_cell_param(Model::Change& change, uint32_t slot,
                                              std::string_view text);

// Removes the parameter whose full name is `key`; false when the cell has none.
std::expected<bool, EditError> remove_cell_param(Model& model, uint32_t slot, std::string_view key);
std::expected<bool, EditError> remove_cell_param(Model::Change& change, uint32_t slot,
                                                 std::string_view key);

// Replaces the whole FILL or TRCL parameter (`keyword` of four letters) by `text`, or appends
// `text` when the cell has none.
std::expected<void, EditError> set_cell_keyword(Model& model, uint32_t slot,
                                                std::string_view keyword, std::string_view text);
std::expected<void, EditError> set_cell_keyword(Model::Change& change, uint32_t slot,
                                                std::string_view keyword, std::string_view text);

// The keyword entries from token `start` on, read with the items of `between` as
// values::keyword_entries reads them, when `keyword` is one of `keywords`; else the error
// that refuses the edit.
std::expected<std::vector<KeywordEntry>, EditError> entries_for_edit(
    const Card& card, size_t start, std::span<const std::string_view> keywords,
    std::string_view keyword, values::Between* between = nullptr);

// Sets the value of a keyword entry, or appends `keyword=value`.
std::expected<void, EditError> upsert_keyword(Model& model, uint32_t slot, size_t start,
                                              std::span<const std::string_view> keywords,
                                              std::string_view keyword, std::string_view value,
                                              values::Between* between = nullptr);
std::expected<void, EditError> upsert_keyword(Model::Change& change, uint32_t slot, size_t start,
                                              std::span<const std::string_view> keywords,
                                              std::string_view keyword, std::string_view value,
                                              values::Between* between = nullptr);

// Removes a keyword entry with its values; false when the card has none.
std::expected<bool, EditError> drop_keyword(Model& model, uint32_t slot, size_t start,
                                            std::span<const std::string_view> keywords,
                                            std::string_view keyword,
                                            values::Between* between = nullptr);
std::expected<bool, EditError> drop_keyword(Model::Change& change, uint32_t slot, size_t start,
                                            std::span<const std::string_view> keywords,
                                            std::string_view keyword,
                                            values::Between* between = nullptr);

// Writes the coefficients of a surface card: in place when their count stays, else as one run
// of values joined by blanks.
std::expected<void, EditError> set_surface_coeffs(Model& model, uint32_t slot,
                                                  std::span<const double> values);
std::expected<void, EditError> set_surface_coeffs(Model::Change& change, uint32_t slot,
                                                  std::span<const double> values);

// Appends a `$` comment at the end of the last line of a cell, surface or data card.
std::expected<void, EditError> append_inline_comment(Model& model, uint32_t slot,
                                                     std::string_view text);

}  // namespace quarvel::edit
