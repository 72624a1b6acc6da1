#pragma once

#include <vector>

#include "core/model/idkind.hpp"
#include "core/refs/context.hpp"
#include "core/refs/refs.hpp"
#include "ops/remap.hpp"
#include "syntax/card.hpp"
#include "syntax/token.hpp"

namespace quarvel::ops {

// The edits that move the ids of `kind` a data card holds: in its name word, its body (a
// lattice index and a surface facet kept, a 0 never rewritten) and the interpolation words
// between them. Unsorted; nothing for a card that is not a data card. The references of
// `kind` it holds in a form no rule can follow go to `unread`, in the order found.
void data_edits(const Card& card, IdKind kind, const Context& context, CardMapping& mapping,
                std::vector<TokenEdit>& edits, std::vector<Unread>& unread);

// Whether a card of kind `card` can hold ids of `kind` at all: card_edits gives nothing for
// one that cannot.
bool may_hold(CardKind card, IdKind kind);

// The edits that move the ids of `kind` one card holds, whatever its kind; unsorted. As
// data_edits for `unread`.
void card_edits(const Card& card, IdKind kind, const Context& context, CardMapping& mapping,
                std::vector<TokenEdit>& edits, std::vector<Unread>& unread);

}  // namespace quarvel::ops
