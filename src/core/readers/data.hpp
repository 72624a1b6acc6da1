#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "core/readers/affine.hpp"
#include "core/readers/values.hpp"
#include "syntax/card.hpp"

namespace quarvel {

// The head of a data card: `[*]name[number][:particles]`, as in `*TR5`, `F4:N` or `MODE`; a
// `+` before the name (`+F8`) is kept in its word and left out of `name`.
struct DataHead {
  std::optional<int64_t> number{};    // the digits ending the name word
  std::optional<size_t> particles{};  // the designator word after `:`
  std::string name{};                 // the mnemonic in ASCII lower case: `m`, `tr`, `fmesh`
  size_t name_token = 0;
  size_t body_start = 0;  // the token count when nothing follows the head
  bool starred = false;
  friend bool operator==(const DataHead&, const DataHead&) = default;
};

// One `ZAID fraction` pair of a material card. The ZAID is a copy: it outlives any edit of the
// card. A negative fraction is a weight fraction and is kept as written.
struct MaterialEntry {
  std::string zaid;
  double fraction = 0;
  friend bool operator==(const MaterialEntry&, const MaterialEntry&) = default;
};

// The token indices of one material pair; a card's token count fits 32 bits, and a list of a
// million pairs is half the size.
struct MaterialEntryTokens {
  uint32_t zaid = 0;
  uint32_t fraction = 0;
  friend bool operator==(const MaterialEntryTokens&, const MaterialEntryTokens&) = default;
};

// A material card's pairs, and whether everything up to the end of the card read.
struct MaterialEntries {
  std::vector<MaterialEntry> entries;
  bool ok = false;
};

namespace data {

// The keywords of a material card; they may stand before, between and after its pairs.
inline constexpr std::array<std::string_view, 16> MATERIAL_KEYWORDS = {
    "gas",  "estep", "hstep", "nlib", "plib", "pnlib", "elib", "hlib",
    "alib", "slib",  "tlib",  "dlib", "cond", "refi",  "refc", "refs"};

// None for a card without a head: no real token, or a name that is not a word (`1 2 3`, `#`).
std::optional<DataHead> head(const Card& card);

// The name word as it names the card: its text without a `+` prefix (`F6` of `+F6`).
std::string_view name_word(const Card& card, const DataHead& head);

// The `ZAID fraction` pairs of a material card as the keyword reader meets them between the
// keyword entries: a number followed by a number that reads as a fraction, where no keyword
// takes it as its first value (and never in the values of `refc` or `refs`). A number that
// starts no pair where no keyword's values run (a ZAID without its fraction) breaks the pairs:
// the pairs after it are no entries, but the keywords after it still read.
class MaterialPairs final : public values::Between {
 public:
  size_t item(const Card& card, size_t at, std::optional<size_t> open) override;

  std::vector<MaterialEntryTokens> pairs;
  bool broken = false;
  bool collect = true;  // whether `pairs` is kept
  // Once `pairs` holds this many, the walk stops, and `more` is the token it stopped at, when
  // it was not the end of the card.
  size_t enough = SIZE_MAX;
  std::optional<uint32_t> more;
};

// The first pairs of a material card, in card order, and the token at which the walk that read
// them stopped inside a run of pairs; none when it read the whole card, and then `pairs` are
// all of them.
struct MaterialPrefix {
  std::vector<MaterialEntryTokens> pairs;
  std::optional<uint32_t> more;
};

// A material card read from `start` (normally the head's body_start): its pairs in card order
// up to a break, its keyword entries or the keyword reader's error, and whether everything
// read (no break and the keywords read).
struct MaterialRead {
  std::vector<MaterialEntryTokens> pairs;
  std::expected<std::vector<KeywordEntry>, ReadError> keywords;
  bool ok = false;
};

MaterialRead read_material(const Card& card, size_t start);

// The pairs of read_material.
std::vector<MaterialEntryTokens> material_entry_tokens(const Card& card, size_t start);

// The first `count` pairs of read_material (all of them when there are fewer): an edit of one
// entry of a long material reads up to that entry only.
MaterialPrefix material_entry_prefix(const Card& card, size_t start, size_t count);
// `prefix` read on to its first `count` pairs (all of them when there are fewer). Inside the run
// of pairs the walk stopped in it goes on from there; past the run, it reads the card afresh.
void read_on(const Card& card, size_t start, MaterialPrefix& prefix, size_t count);

// The index of the pair from `start` whose ZAID is `zaid` (ASCII case ignored), else, for a
// `zaid` without a `.`, of the first whose ZAID before its `.` is `zaid`.
std::optional<size_t> entry_index(const Card& card, size_t start, std::string_view zaid);
// The same among pairs already read.
std::optional<size_t> entry_index(const Card& card, std::span<const MaterialEntryTokens> pairs,
                                  std::string_view zaid);

// The pairs from `start` (normally the head's body_start) and the completeness flag.
MaterialEntries material_entries(const Card& card, size_t start);

// The completeness flag of material_entries alone, for checking every card of a deck.
bool material_reads(const Card& card, const DataHead& head);

// The map of a TR card's values; degrees when the head is starred.
std::expected<Affine, ReadError> transform_affine(const Card& card, const DataHead& head);

}  // namespace data

}  // namespace quarvel
