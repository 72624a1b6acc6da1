#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include "core/model/idmap.hpp"
#include "core/readers/range.hpp"
#include "core/refs/refs.hpp"
#include "syntax/cst.hpp"

// How the whole-model operations walk a deck's cards and read the ids of data cards.
namespace quarvel::ops {

using IdSet = boost::unordered_flat_set<int64_t, FxHash>;

// The live cards of a kind that are not READ cards, in document order.
std::vector<uint32_t> cards_of(const Cst& cst, CardKind kind);

// Whether a token of the card is `word`, ASCII case ignored. The parameter readers find a
// parameter by such a keyword token, and most cells name neither U nor FILL: testing first
// spares them the layout that a parameter reader starts with.
bool may_name(const Card& card, std::string_view word);
// The same among the tokens of `range`: a cell's parameters, where its layout is known already.
bool may_name(const Card& card, std::string_view word, TokenRange range);

// The id a ref stands for: the number of the name word, or the token's integer without its
// lattice indices (and a surface's facet), sign dropped.
std::optional<int64_t> ref_id(const Card& card, const Ref& ref);

}  // namespace quarvel::ops
