#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "syntax/card.hpp"
#include "syntax/token.hpp"

// The lines a renumbering writes again as it writes its token rewrites: MCNP reads no further
// than column 80 (128 since 6.2), so ids that grow must not push values past it.
namespace quarvel::ops {

// The text of `card` once `edits` (in token order) are written, with every line they lengthen
// past its limit (edit::column_limit of its width) broken where it passes it, lines ending in
// `eol`; or none when no line needs it and none has values written out of an interpolation
// onto it, which are lexed again. Reads the card only: one cheap test passes a line that stays
// within 80 bytes and holds no tab, most lines of a deck.
std::optional<std::string> relaid(const Card& card, std::span<const TokenEdit> edits,
                                  std::string_view eol);

}  // namespace quarvel::ops
