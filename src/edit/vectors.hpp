#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/model.hpp"
#include "core/readers/values.hpp"
#include "edit/edit_cache.hpp"
#include "edit/edit_error.hpp"
#include "edit/text.hpp"
#include "edit/vector_target.hpp"

// The data cards that hold one entry per cell (or per surface) by position, and their upkeep
// when a cell or surface card goes: each loses the entry at that card's position, or every
// later cell would read its neighbour's value.
namespace quarvel::vectors {

// One entry of a horizontal card's values: its tokens [first, end) (a group in parentheses
// belongs to the word before it) and how many per-cell entries it stands for.
struct Item {
  std::optional<Shortcut> shortcut;
  size_t first = 0;
  size_t end = 0;
  uint64_t covers = 1;
};

// A byte range of a card and its replacement.
using Change = std::pair<edit::ByteRange, std::string>;

// The edit that takes entry `ordinal` out of a horizontal card whose values start at token
// `first_value`, writing only the words next to the entry; none when a word cannot be read or
// the card has no such entry. With `all_read`, the words are known to read and those past the
// entry are not read again. A value it writes in place of a shortcut (an interpolated one, a
// multiple) may be one that no card reads back (a multiple that overflows): that value's
// refusal comes back instead. Lines it breaks end with `eol`.
std::expected<std::optional<Change>, EditError> entry_edit(const Card& card, size_t first_value,
                                                           size_t ordinal, std::string_view eol,
                                                           bool all_read = false);

// How many entries a horizontal card gives from token `first_value` on (a repeat, a jump or an
// interpolation counts each entry it stands for); none when a word does not read.
std::optional<uint64_t> entry_count(const Card& card, size_t first_value);

// Whether the values of a horizontal card from token `first_value` on are digits and blanks
// only: every value word is then one entry, and entry n is value word n.
bool digits_only(const Card& card, size_t first_value);

// entry_edit of a card that digits_only: found without reading the words before the entry.
std::optional<std::pair<edit::ByteRange, std::string>> plain_entry_edit(const Card& card,
                                                                        size_t first_value,
                                                                        size_t ordinal);

// What to delete for the value [start, end): the value with the blanks after it, or its whole
// line when it stands alone there; never leaving the card ending in `&`.
edit::ByteRange delete_value(std::string_view text, size_t start, size_t end);

// `3R` with count 2 gives `2R`: the count, then the word after its leading digits.
std::string recount(std::string_view word, uint64_t count);

// The first value of a per-cell card whose body starts at token `body_start`: `VOL NO 10 20`
// switches the volume calculation off and still holds one entry per cell after the `NO`.
size_t first_value(const Card& card, size_t body_start);

// A data card's name as written, with its particles: `IMP:N`, `vol`; empty without a head.
std::string written_name(const Card& card);

// From the start of token `first` to the end of token `end - 1`.
edit::ByteRange drop_entry(Tokens tokens, size_t first, size_t end);

}  // namespace quarvel::vectors

namespace quarvel::edit {

// The per-cell (which 0) or per-surface (which 1) cards of the data block, in document order;
// found once for a run of edits that keeps them in `cache`.
std::vector<vectors::Target> vector_cards(const Model& model, uint8_t which,
                                          EditCache* cache = nullptr);

// Takes one row out of a vertical table through `change`: the row keyed by `id` when every row
// left has a key, else the row at `ordinal` among those left. True when `table` still gives the
// table's rows once the change commits: the row goes with its card or was cut out of one, or
// none went.
bool drop_row(Model::Change& change, vectors::TableRows& table, size_t ordinal,
              std::optional<int64_t> id);

// Whether the vector cards `cache` found at data version `found_at` are still those once the
// change that dropped entries from them commits.
struct VectorsKept {
  uint64_t found_at = 0;
  bool kept = false;
};

// Takes the entry of the cell or surface card in `slot`, at document position `position`, out
// of every vector card of its kind through `change`, before the card itself goes. When a card
// would have to be written out with a value no card reads back, nothing changes and the refusal
// comes back.
std::expected<VectorsKept, EditError> drop_vector_entries(Model::Change& change, EditCache& cache,
                                                          uint32_t slot, size_t position);

// Once the change committed: the vector cards found before it are taken as found at the tree's
// data version now, when they are still those.
void vectors_kept(const Model& model, EditCache& cache, const VectorsKept& kept);

}  // namespace quarvel::edit
