#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/model/model.hpp"

// A model's title and card counts. The cells and surfaces are counted from what the model keeps
// up to date at each edit (Model::read_cards, the order's counts of kinds), the rest from its
// live cards at each call: they all follow every edit.
namespace quarvel::model {

// The text of the first title card in document order, less one trailing line feed and, when
// one went, a carriage return before it; none without a title card. The view dies at the next
// edit.
std::optional<std::string_view> title(const Model& m);

// Cell cards, and surface cards, that are not READ cards. The id indices are not used: two
// cards with one id both count, and so does a card without a readable id.
size_t num_cells(const Model& m);
size_t num_surfaces(const Model& m);

// Data cards whose head has the mnemonic "m", and "tr", and a number (`*TRn` counts).
size_t num_materials(const Model& m);
size_t num_transforms(const Model& m);

}  // namespace quarvel::model
