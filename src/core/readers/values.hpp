#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "syntax/card.hpp"

namespace quarvel {

// One value-shortcut word: `nR`, `nI`, `nILOG` / `nLOG`, `xM` or `nJ`.
struct Shortcut {
  enum class Kind : uint8_t { Repeat = 0, Interpolate = 1, Multiply = 2, Jump = 3 };

  Kind kind = Kind::Repeat;
  uint64_t count = 0;  // Repeat, Interpolate, Jump
  bool log = false;    // Interpolate: `nILOG` or `nLOG`
  double factor = 0;   // Multiply

  // The shortcut a word writes, letters in any case; none for any other word.
  static std::optional<Shortcut> parse(std::string_view word);
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// An expanded value list: a value per number, repeated, interpolated or multiplied value, and
// an empty entry per position a `J` jumps over.
using Expanded = std::vector<std::optional<double>>;

// What an expansion would give, without its values.
struct ValueCount {
  uint64_t size = 0;     // entries, jumped ones included
  uint64_t trimmed = 0;  // entries up to the last one with a value (trailing jumps dropped)
  friend bool operator==(const ValueCount&, const ValueCount&) = default;
};

// A borrowed token range [start, end) of a card read as a value list; `end` may lie past the
// card's tokens. Its word tokens are those that are neither comments nor `&`.
struct Values {
  const Card* card = nullptr;
  size_t start = 0;
  size_t end = 0;

  // The card text from the first to the last token of the range, trimmed; empty for an
  // empty range.
  std::string_view text() const;
  std::vector<uint32_t> word_tokens() const;
  std::vector<std::string> words() const;
  std::expected<Expanded, ReadError> expand() const;
  std::expected<ValueCount, ReadError> count() const;
};

// One `keyword [=] values` entry of a data card: the keyword word as written, its values, its
// position in the caller's keyword list and its token.
struct KeywordEntry {
  std::string_view name;
  Values values;
  size_t index = 0;
  size_t token = 0;
};

namespace values {

// No expansion grows past this many entries.
inline constexpr uint64_t kMaxValues = uint64_t{1} << 26;

// Value i (1 to n) of the n values an interpolation puts strictly between a and b, as an
// expansion gives it.
double interpolated(double a, double b, uint64_t n, uint64_t i, bool log);

// How an expansion takes a word that is neither a number nor a shortcut: as an error, or as
// an entry whose value is NaN, which shortcuts after it repeat and interpolate as NaN.
enum class OtherWords : uint8_t { Refuse = 0, NoValue = 1 };

// The tokens, in the order given, with their shortcuts expanded. Errors have byte spans.
std::expected<Expanded, ReadError> expand(const Card& card, std::span<const uint32_t> tokens,
                                          OtherWords words = OtherWords::Refuse);

// What expand gives, or its error, without materialising the values: for checks that need
// only the count, so that a short repeat word cannot make them allocate.
std::expected<ValueCount, ReadError> count(const Card& card, std::span<const uint32_t> tokens,
                                           OtherWords words = OtherWords::Refuse);

// One entry of an expansion: its value (none for a jumped one), the word it is or repeats when
// it is one, so that it can be written as it was, and its position.
struct Picked {
  std::optional<double> value;
  std::optional<uint32_t> word;
  uint64_t position = 0;
  friend bool operator==(const Picked&, const Picked&) = default;
};

// The entries at `positions` (ascending, without repeats) of what expand gives, those past its
// end left out, or expand's error; the other entries are only counted.
std::expected<std::vector<Picked>, ReadError> pick(const Card& card,
                                                   std::span<const uint32_t> tokens,
                                                   std::span<const uint64_t> positions,
                                                   OtherWords words = OtherWords::Refuse);

// Items of its own that a card may hold between its keyword entries (a material's pairs).
class Between {
 public:
  // Asked at a real token outside parentheses that is no keyword and no keyword's first value;
  // `open` is the list position of the keyword whose values run there, if any. The token just
  // past the item that starts at `at`, or `at` when none does. An item closes the entry before
  // it, and a token after it that is neither a keyword nor an item comes before any keyword.
  virtual size_t item(const Card& card, size_t at, std::optional<size_t> open) = 0;

 protected:
  ~Between() = default;
};

// The tokens from `start` cut into entries at the given keywords (ASCII case ignored, outside
// parentheses only), with the items of `between` standing between them when it is given.
std::expected<std::vector<KeywordEntry>, ReadError> keyword_entries(
    const Card& card, size_t start, std::span<const std::string_view> keywords,
    Between* between = nullptr);

}  // namespace values

}  // namespace quarvel
