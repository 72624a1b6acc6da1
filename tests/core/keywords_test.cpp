/*
 * Tests values::keyword_entries, which splits a card's tokens from a start token into keyword
 * entries, each holding the keyword as written, its position in the keyword list, the token it
 * sits on and the range of value tokens up to the next keyword. Segments checks how keywords, `=`,
 * parentheses and comments split a card. RangesAroundTrivia checks the token ranges, start tokens
 * past a keyword and start tokens past the end. Errors checks the first problem reported, with its
 * byte span in the card. The entries helper turns results into Seen values, which compare as a
 * whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/readers/values.hpp"
#include "read_error_print.hpp"

namespace quarvel {
namespace {

// One entry as its keyword as written, list position, keyword token and value words.
struct Seen {
  std::string name;
  size_t index, token;
  std::vector<std::string> words;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
    os << s.name << "#" << s.index << "@" << s.token << " [";
    for (const std::string& w : s.words)
      os << w << ' ';
    return os << "]";
  }
};

// Both `gas` and `GAS` are listed, so a match can name the first list position; the error cases
// pass only the first two.
constexpr std::string_view kKeywords[] = {"gas", "nlib", "GAS"};

// Copies each entry's name and value words into owned strings, so a whole list compares with one
// EXPECT_EQ. The default start of 0 and the full keyword list serve most cases.
std::expected<std::vector<Seen>, ReadError> entries(
    const Card& card, size_t start = 0, std::span<const std::string_view> keywords = kKeywords) {
  std::expected<std::vector<KeywordEntry>, ReadError> got =
      values::keyword_entries(card, start, keywords);
  if (!got) return std::unexpected(got.error());
  std::vector<Seen> out;
  for (const KeywordEntry& e : *got)
    out.push_back({std::string(e.name), e.index, e.token, e.values.words()});
  return out;
}

TEST(KeywordEntries, Segments) {
  struct {
    std::string text;
    std::vector<Seen> entries;
  } cases[] = {
      {"gas = 1 NLIB 70c", {{"gas", 0, 0, {"1"}}, {"NLIB", 1, 3, {"70c"}}}},
      {"GaS 1 2R", {{"GaS", 0, 0, {"1", "2R"}}}},  // the first matching list position
      {"nlib ( gas ) 3", {{"nlib", 1, 0, {"(", "gas", ")", "3"}}}},
      {"gas =", {{"gas", 0, 0, {}}}},
      {"gas nlib = 70c", {{"gas", 0, 0, {}}, {"nlib", 1, 1, {"70c"}}}},
      {"nlib gas", {{"nlib", 1, 0, {}}, {"gas", 0, 1, {}}}},
      {"gas $ note\n     = 1", {{"gas", 0, 0, {"1"}}}},
      {"gas = = 1", {{"gas", 0, 0, {"=", "1"}}}},
      // A `)` before any `(` stops keyword recognition until a `(` balances it.
      {"gas 1 ) nlib 7", {{"gas", 0, 0, {"1", ")", "nlib", "7"}}}},
      {"gas ) ( nlib 7", {{"gas", 0, 0, {")", "("}}, {"nlib", 1, 3, {"7"}}}},
      {"$ only a comment", {}},
      {"", {}},
  };
  // Every case is read as a data card. The ASSERT prints the error's text when a case fails to
  // split.
  for (const auto& c : cases) {
    Card card(c.text, CardKind::Data);
    std::expected<std::vector<Seen>, ReadError> got = entries(card);
    ASSERT_TRUE(got) << c.text << ": " << got.error().text();
    EXPECT_EQ(*got, c.entries) << c.text;
  }
}

// A range ends after the last value: trivia before the next keyword belong to no entry,
// trivia right after a keyword lie inside its (possibly empty) range.
TEST(KeywordEntries, RangesAroundTrivia) {
  // With gas at token 0, `1` at 1, a comment at 2, nlib at 3, a comment at 4 and `70c` at 5, the
  // ranges are [1, 2) and [5, 6).
  Card card("gas 1 $ one\n     nlib $ two\n     70c", CardKind::Data);
  // Tokens: gas, 1, comment, nlib, comment, 70c.
  std::expected<std::vector<KeywordEntry>, ReadError> got =
      values::keyword_entries(card, 0, kKeywords);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].values.start, 1u);
  EXPECT_EQ((*got)[0].values.end, 2u);
  // The comment after `nlib` is no part of its values.
  EXPECT_EQ((*got)[1].values.start, 5u);
  EXPECT_EQ((*got)[1].values.end, 6u);
  EXPECT_EQ((*got)[1].values.text(), "70c");

  // From token 0 with only two keywords, `m1` stands first and is refused with its bytes [0, 2).
  // From token 3, `gas` is found with the empty range [4, 4).
  Card last("m1 1001 1 gas", CardKind::Data);
  got = values::keyword_entries(last, 0, std::span<const std::string_view>(kKeywords).first(2));
  EXPECT_EQ(got.error(), (Said{"`m1` comes before any keyword", 0, 2}));
  got = values::keyword_entries(last, 3, kKeywords);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0].values.start, 4u);
  EXPECT_EQ((*got)[0].values.end, 4u);
  // Start tokens at or past the card's end give an empty list, not an error.
  EXPECT_TRUE(values::keyword_entries(last, 4, kKeywords)->empty());
  EXPECT_TRUE(values::keyword_entries(last, 99, kKeywords)->empty());
}

TEST(KeywordEntries, Errors) {
  struct {
    std::string text;
    std::span<const std::string_view> keywords;
    Said error;
  } cases[] = {
      {"gas 1 gas 2", std::span(kKeywords).first(2), {"`GAS` is given twice", 6, 9}},
      {"Gas 1 nlib 2 gAs 3", std::span(kKeywords).first(2), {"`GAS` is given twice", 13, 16}},
      {"5 gas 1", kKeywords, {"`5` comes before any keyword", 0, 1}},
      {"gasx 1", kKeywords, {"`gasx` comes before any keyword", 0, 4}},
      {"( gas 1", kKeywords, {"`(` comes before any keyword", 0, 1}},
      {"$ c\n1", {}, {"`1` comes before any keyword", 4, 5}},
  };
  for (const auto& c : cases) {
    Card card(c.text, CardKind::Data);
    std::expected<std::vector<KeywordEntry>, ReadError> got =
        values::keyword_entries(card, 0, c.keywords);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace quarvel
