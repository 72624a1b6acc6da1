#pragma once

#include <vector>

#include "core/model/idkind.hpp"
#include "core/refs/context.hpp"
#include "ops/remap.hpp"
#include "syntax/card.hpp"
#include "syntax/token.hpp"

namespace quarvel::ops {

// The edits that move the ids of `kind` a data card holds: in its name word, its body (a
// lattice index and a surface facet kept, a 0 never rewritten) and the interpolation words
// between them. Unsorted; nothing for a card that is not a data card.
void data_edits(const Card& card, IdKind kind, const Context& context, CardMapping& mapping,
                std::vector<TokenEdit>& edits);

// The edits that move the ids of `kind` one card holds, whatever its kind; unsorted.
void card_edits(const Card& card, IdKind kind, const Context& context, CardMapping& mapping,
                std::vector<TokenEdit>& edits);

}  // namespace quarvel::ops
