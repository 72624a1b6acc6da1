#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/model/idkind.hpp"
#include "core/readers/data.hpp"
#include "core/readers/range.hpp"
#include "core/refs/context.hpp"
#include "core/refs/refs.hpp"
#include "syntax/card.hpp"

// The readers that turn the body of a data card into the entries of its CardRefs. They work on
// token indices of one card, step over comments and `&`, and never fail: whatever they cannot
// follow becomes an Unread.
namespace quarvel::refs {

// How a range treats numbers inside parentheses.
enum class ReadMode : uint8_t {
  Plain = 0,       // they are ids like any other
  SkipParens = 1,  // they are not ids
  CellParam = 2,   // not ids, but a lone integer in parentheses is a transform number
};

// The text of an id token that holds the number: up to its first `[`, and for a surface
// without a facet or a final point (`12.3` and `12.` are surface 12).
std::string_view id_text(std::string_view token, IdKind kind);
// The id of a ref's token, its sign kept: id_text read as an integer. A U card's universe may
// also be written as a whole number with a point (`2.0`, `2e0`, `2.` are universe 2).
std::optional<int64_t> id_number(std::string_view token, IdKind kind, Role role);

// A range read as ids of one kind and role; one Run is pushed for it, also when it is empty.
void ids_in(const Card& card, TokenRange range, IdKind kind, Role role, ReadMode mode,
            CardRefs& out);
// One number token as an id.
void id_word(const Card& card, size_t token, IdKind kind, Role role, CardRefs& out);
// One shortcut word among ids: `nILOG`, `nLOG` and `xM` stand for ids the card does not
// write; every other word passes.
void shortcut_word(const Card& card, size_t token, IdKind kind, CardRefs& out);
// The keyword entries from `start`; with `distributions`, distribution (`D1`) and dependence
// (`FCEL`) words among the id values pass.
void keyword_refs(const Card& card, size_t start, const KeywordRule& rule, bool distributions,
                  CardRefs& out);

// The readers of the F, FM, FU, SSW, SI/DS, HISTP, FT and DD bodies.
void tally_bins(const Card& card, const DataHead& head, const Context& context, CardRefs& out);
void multiplier_materials(const Card& card, const DataHead& head, const Context& context,
                          CardRefs& out);
void user_bins(const Card& card, const DataHead& head, const Context& context, CardRefs& out);
void surface_source_write(const Card& card, const DataHead& head, const Context& context,
                          CardRefs& out);
void distribution(const Card& card, const DataHead& head, const Context& context, CardRefs& out);
void history_cells(const Card& card, const DataHead& head, const Context& context, CardRefs& out);
void tally_treatments(const Card& card, const DataHead& head, const Context& context,
                      CardRefs& out);
void detector_diagnostics(const Card& card, const DataHead& head, const Context& context,
                          CardRefs& out);

}  // namespace quarvel::refs
