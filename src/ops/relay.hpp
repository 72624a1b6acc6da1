#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/model/model.hpp"
#include "syntax/rewrites.hpp"
#include "syntax/token.hpp"

// The lines a renumbering writes again once its token rewrites are written: MCNP reads no
// further than column 80 (128 since 6.2), so ids that grow must not push values past it.
namespace quarvel::ops {

// A line of a rewritten card: it holds values written out of an interpolation, which are
// lexed again, or the rewrite lengthens it past `limit` columns (edit::column_limit of its
// width), and it breaks where it passes them. `start` is its offset in the rewritten text.
struct RelaidLine {
  size_t place = 0;  // of the card in its list of rewrites
  size_t start = 0;
  size_t limit = 0;
};

// Appends the lines of `card` that `edits` (in token order) write values out onto or lengthen
// past their limit, in order. Reads the card only: one cheap test passes a line that stays
// within 80 bytes and holds no tab, most lines of a deck.
void relaid_lines(const Card& card, std::span<const TokenEdit> edits, size_t place,
                  std::vector<RelaidLine>& out);

// Writes the lines again in the cards of `list`, as they are after the list was written.
void relay(Model& model, const Rewrites& list, std::span<const RelaidLine> lines);

}  // namespace quarvel::ops
