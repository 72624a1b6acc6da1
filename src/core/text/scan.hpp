#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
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

// Whether the text is digits with one point among them or none, after an optional sign: the
// form most numbers of a deck take, which reads_as_float accepts. Inline, for a reader that
// checks a million of them (the fractions of a long material).
inline bool plain_decimal(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const char* digits = p;
  int points = 0;
  for (; p < end; ++p) {
    if (*p == '.')
      ++points;
    else if (static_cast<unsigned char>(*p - '0') > 9)
      return false;
  }
  return points <= 1 && p - digits > points;
}

// A value that is a whole number within the signed 64-bit range, as that number.
std::optional<int64_t> whole(double value);
// The number parse_float reads when it is whole: `2.0`, `2e0` and `2.` are 2.
std::optional<int64_t> parse_whole(std::string_view text);

// parse_count of an empty text or of one longer than nineteen bytes, which needs the overflow
// checks.
std::optional<uint64_t> parse_long_count(std::string_view text);

// One or more ASCII digits and nothing else, within an unsigned 64-bit integer: the count of a
// value shortcut. Inline, as are parse_int and int_at: the checks read numbers from nearly every
// card.
inline std::optional<uint64_t> parse_count(std::string_view text) {
  // Nineteen digits always fit in 64 bits.
  if (text.empty() || text.size() > 19) return parse_long_count(text);
  uint64_t n = 0;
  for (char c : text) {
    uint64_t digit = static_cast<unsigned char>(c) - uint64_t{'0'};
    if (digit > 9) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// A signed 64-bit decimal, one leading `+` dropped first: `+12`, `++7`, `+-7`, `-0`.
inline std::optional<int64_t> parse_int(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  std::optional<uint64_t> magnitude = parse_count(text);
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  if (!magnitude || *magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  return negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
}

// parse_int of token i of `tokens` over `text` when it exists and is a Number token. Always
// inline: called out of line, GCC returns the optional through the stack, a byte store read back
// as a word, and the stalled load cost the fill reader a tenth of its time.
[[gnu::always_inline]] inline std::optional<int64_t> int_at(Tokens tokens, std::string_view text,
                                                            size_t i) {
  if (i >= tokens.size()) return std::nullopt;
  Token t = tokens[i];
  if (t.kind != TokenKind::Number) return std::nullopt;
  return parse_int(text.substr(t.start, t.len()));
}

[[gnu::always_inline]] inline std::optional<int64_t> int_at(const Card& card, size_t i) {
  return int_at(card.tokens(), card.text(), i);
}

}  // namespace quarvel::scan
