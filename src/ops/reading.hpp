#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include "core/model/idmap.hpp"
#include "core/model/model.hpp"
#include "core/readers/fill.hpp"
#include "core/readers/range.hpp"
#include "core/refs/refs.hpp"
#include "syntax/cst.hpp"
#include "syntax/pool.hpp"

// How the whole-model operations walk a deck's cards and read the ids of data cards.
namespace quarvel::ops {

using IdSet = boost::unordered_flat_set<int64_t, FxHash>;

// From this many cards on, a pass over them (validation's checks, the cells' own U values) is
// spread over the pool.
inline constexpr size_t kParallelFrom = 10000;

// The number of pieces walk_pieces cuts n things into.
inline size_t pieces_for(size_t n) {
  return n < kParallelFrom ? 1 : pool::pieces(n);
}

// Runs walk(piece, begin, end) over consecutive pieces of [0, n): on the pool from
// kParallelFrom on, else as the one piece 0. A walk that reads cards touches memory all over
// the arena, which is slow on one thread.
template <class Walk>
void walk_pieces(size_t n, const Walk& walk) {
  if (pieces_for(n) == 1)
    walk(0, 0, n);
  else
    pool::for_each_range(n, walk);
}

// The lists of `parts` joined in order.
template <class T>
std::vector<T> joined(std::vector<std::vector<T>> parts) {
  std::vector<T> out = std::move(parts.front());
  for (size_t i = 1; i < parts.size(); ++i)
    out.insert(out.end(), std::make_move_iterator(parts[i].begin()),
               std::make_move_iterator(parts[i].end()));
  return out;
}

// What walk(begin, end, list) puts in a list for each piece of the document positions that
// walk_pieces cuts, joined in order.
template <class T, class Walk>
std::vector<T> gather(const Cst& cst, const Walk& walk) {
  std::vector<std::vector<T>> parts(pieces_for(cst.size()));
  walk_pieces(cst.size(),
              [&](size_t piece, size_t begin, size_t end) { walk(begin, end, parts[piece]); });
  return joined(std::move(parts));
}

// The live cards of a kind that are not READ cards, in document order.
std::vector<uint32_t> cards_of(const Cst& cst, CardKind kind);

// Whether a token of the card is `word`, ASCII case ignored. The parameter readers find a
// parameter by such a keyword token, and most cells name neither U nor FILL: testing first
// spares them the layout that a parameter reader starts with.
// Where the cell's layout is known, `range` is its parameters: the geometry before them is most
// of the card.
inline constexpr TokenRange kAllTokens{0, SIZE_MAX};
bool may_name(const Card& card, std::string_view word, TokenRange range = kAllTokens);

// The universes and transforms of a cell's FILL, when it has one that reads; `params` as for
// may_name.
std::optional<FillNames> fill_names(const Model& model, uint32_t slot,
                                    TokenRange params = kAllTokens);

// The TR cards a cell names: the number of its TRCL and those given with its FILL (`fill`, as
// fill_names reads it), as magnitudes. Values written inline in parentheses name none.
std::vector<int64_t> cell_transforms(const Model& model, uint32_t slot,
                                     const std::optional<FillNames>& fill,
                                     TokenRange params = kAllTokens);

// The id a ref stands for: the number of the name word, or the token's integer without its
// lattice indices (and a surface's facet), sign dropped.
std::optional<int64_t> ref_id(const Card& card, const Ref& ref);

}  // namespace quarvel::ops
