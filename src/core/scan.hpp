#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "syntax/card.hpp"

namespace quarvel::scan {

// A card name cut into its mnemonic and number: `m10` is `m` and 10.
struct SplitName {
  std::string_view prefix;
  std::optional<int64_t> number;
  friend bool operator==(const SplitName&, const SplitName&) = default;
};

// The prefix up to the first ASCII digit and the number the digits after it make, when all
// of them are digits and no sign stands before them; otherwise the whole name and no number.
// An overflowing number leaves the prefix and no number.
SplitName split_name(std::string_view name);

// A number as the deck reader reads it: one leading `+` dropped, then an optional sign, a
// decimal with an optional `e` exponent, or inf, infinity, nan in any case. Too large reads as
// an infinity, too small as zero. A missing exponent letter is supplied: `1.5-3` is 0.0015.
std::optional<double> parse_float(std::string_view text);
// Whether parse_float reads the text, without working out the value.
bool reads_as_float(std::string_view text);

// A signed 64-bit decimal, one leading `+` dropped first: `+12`, `++7`, `+-7`, `-0`.
std::optional<int64_t> parse_int(std::string_view text);

// One or more ASCII digits and nothing else, within an unsigned 64-bit integer: the count of a
// value shortcut.
std::optional<uint64_t> parse_count(std::string_view text);

// parse_int of token i when it exists and is a Number token.
std::optional<int64_t> int_at(const Card& card, size_t i);

}  // namespace quarvel::scan
