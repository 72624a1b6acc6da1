/*
 * Tests the reader that turns a card's value words into numbers. `Shortcut::parse` classifies one
 * word as a repeat, a linear or logarithmic interpolation, a jump or a multiply; `expand` turns a
 * range or list of tokens into an `Expanded` list, where a jump leaves an entry with no value;
 * `count` gives the same sizes without building that list. Expand and count must fail with the
 * same `Said`, whose span is the byte range of the offending word in the card text.
 * `values::expand` and `values::count` also take an explicit token list and an `OtherWords` mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/readers/values.hpp"
#include "read_error_print.hpp"

namespace quarvel {
namespace {

using Kind = Shortcut::Kind;
// An entry with no value, as a jump leaves it, so expected lists read like the card text.
constexpr std::nullopt_t J = std::nullopt;

// Spans tokens 0 up to the card's token count, so every word of the card is read.
Values all_of(const Card& card) {
  return Values{&card, 0, card.tokens().size()};
}

// The count before a letter is an unsigned decimal up to the `uint64_t` maximum; one more
// overflows and gives no shortcut. Letters match in any case. A multiply factor is read as a
// number and may carry a sign, a fraction or an exponent without `e`: `1.5-3` is 0.0015. A sign, a
// fraction or a space on a counted shortcut, a bare `M`, a bare `LOG` or any other letter refuses
// the word.
TEST(ShortcutParse, Words) {
  struct {
    std::string word;
    std::optional<Shortcut> shortcut;
  } cases[] = {
      {"2r", Shortcut{Kind::Repeat, 2}},
      {"R", Shortcut{Kind::Repeat, 1}},
      {"0R", Shortcut{Kind::Repeat, 0}},
      {"18446744073709551615R", Shortcut{Kind::Repeat, std::numeric_limits<uint64_t>::max()}},
      {"18446744073709551616R", std::nullopt},
      {"I", Shortcut{Kind::Interpolate, 1, false}},
      {"3i", Shortcut{Kind::Interpolate, 3, false}},
      {"ILOG", Shortcut{Kind::Interpolate, 0, true}},  // a bare ILOG counts 0
      {"3iLoG", Shortcut{Kind::Interpolate, 3, true}},
      {"2LOG", Shortcut{Kind::Interpolate, 2, true}},
      {"LOG", std::nullopt},
      {"xlog", std::nullopt},
      {"xilog", std::nullopt},
      {"J", Shortcut{Kind::Jump, 1}},
      {"0j", Shortcut{Kind::Jump, 0}},
      {"2.5m", Shortcut{.kind = Kind::Multiply, .factor = 2.5}},
      {"-1M", Shortcut{.kind = Kind::Multiply, .factor = -1}},
      {"1.5-3M", Shortcut{.kind = Kind::Multiply, .factor = 0.0015}},
      {"1e3M", Shortcut{.kind = Kind::Multiply, .factor = 1000}},
      {"M", std::nullopt},
      {"xm", std::nullopt},
      {"-1J", std::nullopt},
      {"+2R", std::nullopt},
      {"2.0R", std::nullopt},
      {"2 R", std::nullopt},
      {"2x", std::nullopt},
      {"q", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Shortcut::parse(c.word), c.shortcut) << c.word;
}

// `nR` repeats the value before it n more times; `nI` puts n evenly spaced values between its
// neighbours, so `1 3I 5` steps by (5 - 1) / 4 = 1 and gives 2, 3, 4. `nILOG` spaces them by
// ratio: for `1 2ILOG 100` these are 100^(1/3) and 100^(2/3). `nM` appends the value before it
// times n, so in `1 2r 3m -1m` the 3 is 1 × 3 and the -3 is 3 × -1. `nJ` adds n empty entries and
// may open the card. A number too large to hold reads as infinity.
TEST(Expand, Shortcuts) {
  struct {
    std::string text;
    Expanded values;
  } cases[] = {
      {"1 2R", {1, 1, 1}},
      {"5 0R", {5}},
      {"1 3I 5", {1, 2, 3, 4, 5}},
      {"1 I 3", {1, 2, 3}},
      // Each value as the exact a + i (b - a) / (n + 1) of the ends read, rounded once: a
      // step of floats drifts, and near 0 loses every digit.
      {"0.3 4I 1.1", {0.3, 0.46, 0.62, 0.78, 0.9400000000000001, 1.1}},
      {"-0.1 3I 0.3",
       {-0.1, -6.938893903907228e-18, 0.09999999999999999, 0.19999999999999998, 0.3}},
      {"-1e308 1I 1e308", {-1e308, 0, 1e308}},
      {"1e-320 I 3e-320", {1e-320, 2e-320, 3e-320}},
      {"1152921504606846976 I 1152921504606851072",
       {1152921504606846976.0, 1152921504606849024.0, 1152921504606851072.0}},
      {"1 2ILOG 100", {1, 4.641588833612778, 21.544346900318832, 100}},
      {"1 2log 100", {1, 4.641588833612778, 21.544346900318832, 100}},
      {"1 ILOG 10", {1, 10}},
      {"2 3M", {2, 6}},
      {"4 2.5m", {4, 10}},
      {"1 2r 3m -1m", {1, 1, 1, 3, -3}},
      {"1 2J 4", {1, J, J, 4}},
      {"1 J J 2", {1, J, J, 2}},
      {"2J 1 1I 2", {J, J, 1, 1.5, 2}},
      {"1.5-3 1e400", {0.0015, std::numeric_limits<double>::infinity()}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Card card(c.text, CardKind::Data);
    std::expected<Expanded, ReadError> got = all_of(card).expand();
    ASSERT_TRUE(got) << c.text << ": " << got.error().text();
    EXPECT_EQ(*got, c.values) << c.text;
  }
}

// Whole ends a whole step apart give whole numbers, exactly: `int()` of a cell number read
// from `1 997I 999` is the cell.
TEST(Expand, WholeStepsGiveWholeNumbers) {
  struct {
    std::string text;
    double first, step, last;
  } cases[] = {
      {"1 997I 999", 1, 1, 999},
      {"-999 997i -1", -999, 1, -1},
      {"3 99998I 300000", 3, 3, 300000},
      {"-4503599627370496 1I 4503599627370496", -4503599627370496.0, 4503599627370496.0,
       4503599627370496.0},
  };
  // `3 99998I 300000` has 99998 inner values plus two ends, and a step of (300000 - 3) / 99999 =
  // 3.
  for (const auto& c : cases) {
    Card card(c.text, CardKind::Data);
    std::expected<Expanded, ReadError> got = all_of(card).expand();
    ASSERT_TRUE(got) << c.text;
    Expanded want;
    // Building `want` by repeated addition is exact here: every value and step is a whole number
    // no larger than 2^52.
    for (double v = c.first; v <= c.last; v += c.step)
      want.push_back(v);
    EXPECT_EQ(*got, want) << c.text;
  }
}

// Every error names the word as written and spans its bytes; the counting form fails the
// same way.
TEST(Expand, Errors) {
  // `start` and `end` are the word's byte span in the card text, so `1 abc` spans 2 to 5. An
  // interpolation needs a plain number right after it, or the word that fails to read as one is
  // named. `R` and `M` after a `J` have no value to work on. The limit is 67108864 entries in all,
  // counting entries before the shortcut: `1 2 67108863R` reaches 67108866. ILOG names its ends as
  // read, including `-0`.
  struct {
    std::string text;
    std::string message;
    size_t start, end;
  } cases[] = {
      {"1 abc", "`abc` is not a number", 2, 5},
      {"inf", "`inf` is not a number", 0, 3},
      {"1 M", "`M` is not a number", 2, 3},
      {"1 LOG 2", "`LOG` is not a number", 2, 5},
      {"1 1r5", "`1r5` is not a number", 2, 5},
      {"1 2I J", "`2I` must be followed by a number", 2, 4},
      {"1 2I 3M", "`2I` must be followed by a number", 2, 4},
      {"1 2I", "`2I` must be followed by a number", 2, 4},
      {"1 2I abc", "`abc` is not a number", 5, 8},
      {"1 J 2R", "`2R` cannot follow a `J`", 4, 6},
      {"1 J 2M", "`2M` cannot follow a `J`", 4, 6},
      {"3R 1", "`3R` has no value before it", 0, 2},
      {"I 1", "`I` has no value before it", 0, 1},
      {"0 2ILOG 10", "`2ILOG` needs nonzero ends of the same sign, not 0 and 10", 2, 7},
      {"-1 2ILOG 10", "`2ILOG` needs nonzero ends of the same sign, not -1 and 10", 3, 8},
      {"-1 0ilog 10", "`0ilog` needs nonzero ends of the same sign, not -1 and 10", 3, 8},
      {"1e-5 ILOG -0", "`ILOG` needs nonzero ends of the same sign, not 0.00001 and -0", 5, 9},
      {"1 67108864R", "`67108864R` expands past 67108864 values", 2, 11},
      {"1 2 67108863R", "`67108863R` expands past 67108864 values", 4, 13},
      {"1 67108864I 2", "`67108864I` expands past 67108864 values", 2, 11},
      {"67108865J", "`67108865J` expands past 67108864 values", 0, 9},
      {"1 18446744073709551615J", "`18446744073709551615J` expands past 67108864 values", 2, 23},
      {"1 18446744073709551615R", "`18446744073709551615R` expands past 67108864 values", 2, 23},
  };
  for (const auto& c : cases) {
    Card card(c.text, CardKind::Data);
    Said want{c.message, c.start, c.end};
    std::expected<Expanded, ReadError> got = all_of(card).expand();
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), want) << c.text;
    // `count` must reach the same error, limit included, without building the values.
    std::expected<ValueCount, ReadError> counted = all_of(card).count();
    ASSERT_FALSE(counted) << c.text;
    EXPECT_EQ(counted.error(), want) << c.text;
  }
}

// The counting form agrees with the expansion and never builds the values, so the largest
// lists the limit allows cost nothing to check.
TEST(Expand, CountWithoutValues) {
  // The second member counts entries up to the last one with a value, so trailing jumps are left
  // out of it: `1 2J` has 3 entries but 1, and `J` alone has 1 and 0.
  struct {
    std::string text;
    ValueCount count;
  } cases[] = {
      {"1 2R", {3, 3}},    {"1 2J", {3, 1}},      {"1 2J 3", {4, 4}},    {"J", {1, 0}},
      {"1 0R 0J", {1, 1}}, {"1 3I 5 2M", {6, 6}}, {"1 ILOG 10", {2, 2}}, {"", {0, 0}},
  };
  for (const auto& c : cases) {
    Card card(c.text, CardKind::Data);
    std::expected<ValueCount, ReadError> counted = all_of(card).count();
    ASSERT_TRUE(counted) << c.text;
    EXPECT_EQ(*counted, c.count) << c.text;
    std::expected<Expanded, ReadError> values = all_of(card).expand();
    // The first member, `size`, matches the length of the built list.
    EXPECT_EQ(values->size(), c.count.size) << c.text;
  }
  // Exactly 67108864 entries are accepted; counting them builds no list.
  Card at_limit("1 67108863R", CardKind::Data);
  EXPECT_EQ(*all_of(at_limit).count(), (ValueCount{67108864, 67108864}));
  Card jumps("1 67108863J", CardKind::Data);
  EXPECT_EQ(*all_of(jumps).count(), (ValueCount{67108864, 1}));
}

TEST(Expand, TokenListInTheGivenOrder) {
  Card card("2 $ note\n     3R 9 & x", CardKind::Data);
  // Tokens: 2, comment, 3R, 9, &, x.
  std::vector<uint32_t> list = {0, 3, 2};
  EXPECT_EQ(*values::expand(card, list), (Expanded{2, 9, 9, 9, 9}));
  EXPECT_EQ(*values::count(card, list), (ValueCount{5, 5}));
  // Token 5 is `x`; its span is in bytes of the whole card text, 21 to 22.
  std::vector<uint32_t> bad = {0, 5};
  EXPECT_EQ(values::expand(card, bad).error(), (Said{"`x` is not a number", 21, 22}));
}

// Read with OtherWords::NoValue, a word that is no number and no shortcut is one entry of NaN,
// which a shortcut after it repeats, multiplies and interpolates as NaN.
TEST(Expand, OtherWordsAsNoValue) {
  // NaN never equals itself, so `same` counts two NaN entries as equal and otherwise compares
  // values and their presence.
  constexpr double N = std::numeric_limits<double>::quiet_NaN();
  struct {
    std::string text;
    Expanded values;
  } cases[] = {
      {"2 foo 4", {2, N, 4}},      {"foo 2R j 1", {N, N, N, J, 1}},
      {"1 1I x 2M", {1, N, N, N}}, {"x 1I 3", {N, N, 3}},
      {"1e999x 7", {N, 7}},
  };
  auto same = [](const Expanded& a, const Expanded& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].has_value() != b[i].has_value() ||
          (a[i] && !(*a[i] == *b[i] || (std::isnan(*a[i]) && std::isnan(*b[i])))))
        return false;
    return true;
  };
  for (const auto& c : cases) {
    Card card(c.text, CardKind::Data);
    // Only the word tokens, with the comment and `&` left out.
    std::vector<uint32_t> all = all_of(card).word_tokens();
    std::expected<Expanded, ReadError> values =
        values::expand(card, all, values::OtherWords::NoValue);
    ASSERT_TRUE(values) << c.text;
    EXPECT_TRUE(same(*values, c.values)) << c.text;
    EXPECT_EQ(values::count(card, all, values::OtherWords::NoValue)->size, c.values.size())
        << c.text;
    // In the default mode the same words are refused.
    EXPECT_FALSE(values::expand(card, all)) << c.text;
  }
}

// A `Values` range is tokens [begin, end), clipped to the card. `text` runs from the first token's
// start to the last token's end, comments and line breaks included, while `word_tokens`, `words`
// and `expand` skip the comment and `&` tokens. A range of one comment token gives that comment;
// an empty range or one past the last token gives no text and no words.
TEST(ValuesRange, TextWordsAndExpansionSkipTrivia) {
  Card card("f4 1 $ comment\n     2R &\n     4", CardKind::Data);
  // Tokens: f4, 1, comment, 2R, &, 4.
  Values v{&card, 1, 4};
  EXPECT_EQ(v.text(), "1 $ comment\n     2R");
  EXPECT_EQ(v.word_tokens(), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(v.words(), (std::vector<std::string>{"1", "2R"}));
  EXPECT_EQ(*v.expand(), (Expanded{1, 1, 1}));
  Values rest{&card, 1, 100};  // clipped at the card's last token
  EXPECT_EQ(rest.text(), "1 $ comment\n     2R &\n     4");
  EXPECT_EQ(*rest.expand(), (Expanded{1, 1, 1, 4}));
  EXPECT_EQ((Values{&card, 2, 3}.text()), "$ comment");
  EXPECT_EQ((Values{&card, 3, 3}.text()), "");
  EXPECT_EQ((Values{&card, 9, 12}.text()), "");
  EXPECT_TRUE((Values{&card, 9, 12}.word_tokens().empty()));
}

}  // namespace
}  // namespace quarvel
