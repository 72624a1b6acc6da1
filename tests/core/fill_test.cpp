#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/readers/fill.hpp"
#include "read_error_print.hpp"

namespace quarvel {
namespace {

using Number = TransformSpec::Number;
using Inline = TransformSpec::Inline;

// The card `fill=<value>`: the value's tokens start at index 2.
Card fill_card(const std::string& value) {
  return Card("fill=" + value, CardKind::Cell);
}

// Reads the whole value, from token 2 to the last token. The degrees flag is passed to read_fill
// and carried into each inline transform, as the degrees Single case below shows.
std::expected<Fill, ReadError> read(const std::string& value, bool degrees = false) {
  Card card = fill_card(value);
  return param::read_fill(card, 2, card.tokens().size(), degrees);
}

// Lists the universe of each array entry in order and drops the transforms. std::get throws
// std::bad_variant_access on a Single, so this helper only suits array cases that have already
// been checked to read.
std::vector<int64_t> universes(const Fill& fill) {
  std::vector<int64_t> out;
  for (const FillEntry& e : std::get<Fill::Array>(fill.form).entries)
    out.push_back(e.universe);
  return out;
}

// A note after the value is ignored. A number in parentheses gives a Number transform, and several
// values in parentheses give an Inline transform that keeps the degrees flag.
TEST(ReadFill, Single) {
  struct {
    std::string value;
    bool degrees;
    Fill fill;
  } cases[] = {
      {"5", false, {Fill::Single{5, std::nullopt}}},
      {"-5 $ note", false, {Fill::Single{-5, std::nullopt}}},
      {"5 (3)", false, {Fill::Single{5, TransformSpec{Number{3}}}}},
      {"5 ( 1 2 3 )", false, {Fill::Single{5, TransformSpec{Inline{{1, 2, 3}, false}}}}},
      {"5 (0 0 0 90 0 90 90 90 0 90 180 90)",
       true,
       {Fill::Single{5,
                     TransformSpec{Inline{{0, 0, 0, 90, 0, 90, 90, 90, 0, 90, 180, 90}, true}}}}},
  };
  for (const auto& c : cases) {
    std::expected<Fill, ReadError> got = read(c.value, c.degrees);
    ASSERT_TRUE(got) << c.value << ": " << got.error().text();
    EXPECT_EQ(*got, c.fill) << c.value;
  }
}

// The ranges fix the element count, the product of hi - lo + 1 over all three: 0:2 0:0 0:0 gives
// 3, so `1 2R` must expand to exactly three universes. nR repeats the previous universe n times,
// and nI puts n evenly spaced values between its neighbours (10 3i -2 steps by -3 to give 7, 4 and
// 1). nM multiplies the previous universe by n (3 -2m gives -6, and 1m repeats it). A `+` sign or
// spaces around `:` still read.
TEST(ReadFill, ArrayEntries) {
  using U = std::vector<int64_t>;
  struct {
    std::string value;
    U universes;
  } cases[] = {
      {"0:1 0:0 0:0 1 2", {1, 2}},
      {"0:2 0:0 0:0 1 2R", {1, 1, 1}},
      {"0:1 0:0 0:0 1 r", {1, 1}},
      {"0:3 0:0 0:0 1 2I 4", {1, 2, 3, 4}},
      {"0:4 0:0 0:0 10 3i -2", {10, 7, 4, 1, -2}},
      {"0:2 0:0 0:0 5 1I 5", {5, 5, 5}},
      {"0:1 0:0 0:0 3 2M", {3, 6}},
      {"0:2 0:0 0:0 3 -2m 1m", {3, -6, -6}},
      {"0:1 0:0 0:0 1 2", {1, 2}},
      {"-1:1 -1:0 2:2 1 2 3 4 5 6", {1, 2, 3, 4, 5, 6}},
      {"0:1 0:1 0:0 1 $ comment\n     & 2 2R", {1, 2, 2, 2}},
      {"0 : 1 0:0 0:0 7 8", {7, 8}},
      {"+0:+1 0:0 0:0 +7 8", {7, 8}},
  };
  for (const auto& c : cases) {
    std::expected<Fill, ReadError> got = read(c.value);
    // ASSERT ends the case on an unreadable value, so universes never reaches std::get on an
    // error.
    ASSERT_TRUE(got) << c.value << ": " << got.error().text();
    EXPECT_EQ(universes(*got), c.universes) << c.value;
  }
}

TEST(ReadFill, ArrayRangesAndTransforms) {
  // The ranges are kept as given: -1:0 0:0 3:3 makes 2 * 1 * 1 = 2 elements, so the two universes
  // fill it.
  std::expected<Fill, ReadError> got = read("-1:0 0:0 3:3 1 (2) 3 (0 0 1)", true);
  ASSERT_TRUE(got) << got.error().text();
  const auto& a = std::get<Fill::Array>(got->form);
  EXPECT_EQ(a.ranges, (std::array<FillRange, 3>{{{-1, 0}, {0, 0}, {3, 3}}}));
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_EQ(a.entries[0], (FillEntry{1, TransformSpec{Number{2}}}));
  EXPECT_EQ(a.entries[1], (FillEntry{3, TransformSpec{Inline{{0, 0, 1}, true}}}));

  // A repeat copies the universe, never the transform.
  got = read("0:3 0:0 0:0 1 (2) 3 2r");
  ASSERT_TRUE(got) << got.error().text();
  const auto& r = std::get<Fill::Array>(got->form).entries;
  EXPECT_EQ(r[0].transform, (TransformSpec{Number{2}}));
  EXPECT_EQ(r[1].transform, std::nullopt);
  // r[2] and r[3] are the two copies made by 2r; like r[1], they carry no transform.
  EXPECT_EQ(r[3], (FillEntry{3, std::nullopt}));
}

// Error spans are bytes of the card `fill=<value>`: the value starts at byte 5.
TEST(ReadFill, Errors) {
  // Said holds a text and a byte span from start to end. For example, `5 6` puts `6` at bytes 7 to
  // 8. With no value, the span covers the note (5 to 18); after a value, a note is left out of the
  // span. Whole-array problems span the value from byte 5 to the end of its last token. 1000 *
  // 1000 * 100 elements is too many to read, and 2^32 cubed is printed as exactly 2^96, so the
  // product does not wrap.
  struct {
    std::string value;
    Said error;
  } cases[] = {
      {"", {"FILL has no value", 5, 5}},
      {"$ only a note", {"FILL has no value", 5, 18}},
      {"u", {"fill universe `u` is not an integer", 5, 6}},
      {"1.5", {"fill universe `1.5` is not an integer", 5, 8}},
      {"5 6", {"unexpected `6` in FILL", 7, 8}},
      {"5 6 $ note", {"unexpected `6` in FILL", 7, 8}},
      {"5 (1:2 3)", {"`:` in a transform is not a number", 9, 10}},
      {"5 (3) 4 5", {"unexpected `4` in FILL", 11, 14}},
      {"5 (3", {"transform `(` is never closed", 7, 9}},
      {"5 (1 (2) 3)", {"nested `(` in a transform", 10, 11}},
      {"5 ()", {"empty transform `()`", 7, 9}},
      {"5 (1 2 3 4)",
       {"a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)",
        7, 16}},
      {"0:1 0:0", {"a fill array needs three `a:b` index ranges", 5, 12}},
      {"0:1", {"a fill array needs three `a:b` index ranges", 5, 8}},
      {"2:1", {"fill index range 2:1 is empty", 5, 8}},
      {"0:1 5:4 0:0", {"fill index range 5:4 is empty", 9, 12}},
      {"0:1 0:0 0:3000000000", {"`0:3000000000` is not a fill index range `a:b`", 13, 25}},
      {"0:1 0:0 -3000000000:0", {"`-3000000000:0` is not a fill index range `a:b`", 13, 26}},
      {"0:1 0 0 0:0 1", {"`0 0 0` is not a fill index range `a:b`", 9, 14}},
      {"0:1.5 0:0 0:0 1", {"`0:1.5` is not a fill index range `a:b`", 5, 10}},
      {"0:999 0:999 0:99 1", {"fill array of 100000000 elements is too large to read", 5, 21}},
      {"-2147483648:2147483647 -2147483648:2147483647 -2147483648:2147483647",
       {"fill array of 79228162514264337593543950336 elements is too large to read", 5, 73}},
      {"0:0 0:0 0:0 1 2", {"fill array has 2 entries for 1 elements", 5, 20}},
      {"0:1 0:0 0:0 1", {"fill array has 1 entries for 2 elements", 5, 18}},
      {"0:1 0:0 0:0", {"fill array has 0 entries for 2 elements", 5, 16}},
      {"0:2 0:0 0:0 1 I 4", {"`1 I 4` does not interpolate to whole universe numbers", 19, 22}},
      {"0:2 0:0 0:0 1 2i x", {"`2i` must be followed by a universe number", 19, 23}},
      {"0:2 0:0 0:0 1 2i (3)", {"`2i` must be followed by a universe number", 19, 23}},
      {"0:2 0:0 0:0 1 2i", {"`2i` must be followed by a universe number", 19, 21}},
      {"0:2 0:0 0:0 1 2i $ note", {"`2i` must be followed by a universe number", 19, 21}},
      {"0:1 0:0 0:0 1 (2) (3)", {"two transforms for one fill array entry", 23, 26}},
      {"0:1 0:0 0:0 (2) 1", {"a fill array transform must follow a universe", 17, 20}},
      {"0:1 0:0 0:0 (2 1", {"transform `(` is never closed", 17, 21}},
      {"0:2 0:0 0:0 1 (2) 2R", {"`2R` cannot follow a transform group", 23, 25}},
      {"0:2 0:0 0:0 2R 1", {"`2R` has no universe before it", 17, 19}},
      {"0:1 0:0 0:0 1 2J", {"shortcut `2J` is not allowed in a fill array", 19, 21}},
      {"0:1 0:0 0:0 1 2ilog 3", {"shortcut `2ilog` is not allowed in a fill array", 19, 24}},
      {"0:1 0:0 0:0 1 0R", {"`0R` has a zero count", 19, 21}},
      {"0:1 0:0 0:0 1 0i 1", {"`0i` has a zero count", 19, 21}},
      {"0:1 0:0 0:0 1 2.5M",
       {"`2.5M`: only whole-number multipliers are read in a fill array", 19, 23}},
      {"0:1 0:0 0:0 1 M", {"`M` needs a multiplier, as in `2M`", 19, 20}},
      {"0:1 0:0 0:0 1 -2R", {"`-2R` does not have a whole-number count", 19, 22}},
      {"0:1 0:0 0:0 1 99999999999999999999R",
       {"`99999999999999999999R` does not have a whole-number count", 19, 40}},
      {"0:1 0:0 0:0 1 2.0", {"`2.0` is not a universe number", 19, 22}},
      {"0:1 0:0 0:0 1 1e3", {"`1e3` is not a universe number", 19, 22}},
      {"0:1 0:0 0:0 1 2log", {"`2log` is not a universe number", 19, 23}},
      {"0:1 0:0 0:0 1 x", {"`x` is not a universe number", 19, 20}},
      {"0:1 0:0 0:0 1 :", {"unexpected `:` in a fill array", 19, 20}},
      {"0:1 0:0 0:0 1 )", {"unexpected `)` in a fill array", 19, 20}},
      {"0:1 0:0 0:0 1 =", {"unexpected `=` in a fill array", 19, 20}},
  };
  // check_fill and read_fill_names must report the same ReadError as read_fill, text and span
  // alike, so the three readers reject every bad value in one way.
  for (const auto& c : cases) {
    std::expected<Fill, ReadError> got = read(c.value);
    ASSERT_FALSE(got) << c.value;
    EXPECT_EQ(got.error(), c.error) << c.value;
    Card card = fill_card(c.value);
    std::expected<void, ReadError> checked =
        param::check_fill(card, 2, card.tokens().size(), false);
    ASSERT_FALSE(checked) << c.value;
    EXPECT_EQ(checked.error(), c.error) << c.value;
    std::expected<FillNames, ReadError> names =
        param::read_fill_names(card, 2, card.tokens().size(), false);
    ASSERT_FALSE(names) << c.value;
    EXPECT_EQ(names.error(), c.error) << c.value;
  }
}

// Universe arithmetic that would leave 64 bits fails, or is done exactly.
TEST(ReadFill, Overflow) {
  const std::string head = "0:1 0:0 0:0 ";
  // 4611686018427387904 is 2^62, so 2m gives 2^63, one past INT64_MAX. -2^62 - 1 doubled falls
  // below INT64_MIN, and INT64_MIN times -1 is 2^63 again. -2^62 doubled is exactly INT64_MIN, so
  // it reads.
  std::expected<Fill, ReadError> got = read(head + "4611686018427387904 2m");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "`4611686018427387904 2m` overflows");
  got = read(head + "-4611686018427387905 2m");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "`-4611686018427387905 2m` overflows");
  got = read(head + "-9223372036854775808 -1m");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "`-9223372036854775808 -1m` overflows");
  got = read(head + "-4611686018427387904 2m");
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(universes(*got), (std::vector<int64_t>{-4611686018427387904, INT64_MIN}));

  // The span of an interpolation is taken without wrapping round.
  got = read("0:2 0:0 0:0 -9223372036854775808 1i 9223372036854775806");
  ASSERT_TRUE(got) << got.error().text();
  // From INT64_MIN to INT64_MAX - 1 the distance is 2^64 - 2, and one middle step of 2^63 - 1
  // lands on -1.
  EXPECT_EQ(universes(*got), (std::vector<int64_t>{INT64_MIN, -1, INT64_MAX - 1}));
  // To INT64_MAX the distance is 2^64 - 1, which is odd, so one middle value cannot be a whole
  // number.
  got = read("0:2 0:0 0:0 -9223372036854775808 1i 9223372036854775807");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(),
            "`-9223372036854775808 1i 9223372036854775807` does not interpolate to whole "
            "universe numbers");
  // A count of 2^64 - 1 steps: n + 1 does not wrap to 0.
  got = read("0:1 0:0 0:0 1 18446744073709551615i 1");
  ASSERT_FALSE(got);
  // 1 + (2^64 - 1) + 1 entries would be 2^64 + 1; the message shows the saturated count INT64_MAX
  // instead.
  EXPECT_EQ(got.error().text(), "fill array has 9223372036854775807 entries for 2 elements");
}

// Entry counts saturate instead of wrapping, so no count can come round to the element count.
TEST(ReadFill, CountsSaturate) {
  // Three repeats of 2^64 - 1 plus the leading universe total more than 2^65 entries, far past any
  // 64-bit count.
  std::string value = "0:1 0:0 0:0 1";
  for (int k = 0; k < 3; ++k)
    value += " 18446744073709551615r";
  std::expected<Fill, ReadError> got = read(value);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "fill array has 9223372036854775807 entries for 2 elements");
}

// A short card can describe tens of millions of elements: checking one counts them and
// builds nothing.
TEST(CheckFill, HugeArrayIsCheckedWithoutEntries) {
  // 1000 * 1000 * 67 = 67000000 elements, met exactly by one universe and 66999999 repeats. Token
  // 5 is the first value token of this cell card, as token 2 is on fill_card.
  Card card("1 0 -1 fill=0:999 0:999 0:66 1 66999999R", CardKind::Cell);
  EXPECT_TRUE(param::check_fill(card, 5, card.tokens().size(), false));
  // One universe, 66999998 interpolated values and the closing 67000000 also make 67000000
  // entries.
  Card interp("1 0 -1 fill=0:999 0:999 0:66 1 66999998I 67000000", CardKind::Cell);
  EXPECT_TRUE(param::check_fill(interp, 5, interp.tokens().size(), false));
  // One more repeat gives 67000001 entries, one past the element count, and it is still found only
  // by counting.
  Card over("1 0 -1 fill=0:999 0:999 0:66 1 67000000R", CardKind::Cell);
  std::expected<void, ReadError> checked = param::check_fill(over, 5, over.tokens().size(), false);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), "fill array has 67000001 entries for 67000000 elements");
}

TEST(CheckFill, AgreesWithTheReaderOnGoodValues) {
  // Covers a single universe, a transformed single, an array with a transform group, and an
  // interpolation.
  for (std::string value : {"5", "5 (3)", "0:1 0:0 0:0 1 (2) 3", "0:3 0:0 0:0 1 2I 4"}) {
    Card card = fill_card(value);
    EXPECT_TRUE(param::check_fill(card, 2, card.tokens().size(), false)) << value;
    EXPECT_TRUE(read(value)) << value;
  }
}

TEST(FillToParam, Text) {
  // Builds an inline transform from its values and its degrees flag.
  auto in = [](std::vector<double> v, bool degrees) {
    return TransformSpec{Inline{std::move(v), degrees}};
  };
  // to_param writes `fill=`, or `*fill=` when the inline transforms are in degrees; Number
  // transforms set no prefix. Small values print in plain decimal, so 1e-7 becomes 0.0000001.
  // Inline transforms that mix degrees and non-degrees have no single prefix, so the text is
  // nullopt. An array with no entries keeps the space after its ranges.
  struct {
    Fill fill;
    std::optional<std::string> text;
  } cases[] = {
      {{Fill::Single{5, std::nullopt}}, "fill=5"},
      {{Fill::Single{-5, TransformSpec{Number{3}}}}, "fill=-5 (3)"},
      {{Fill::Single{5, in({0, 0, 0, 90, 0, 90, 90, 90, 0, 90, 180, 90}, true)}},
       "*fill=5 (0 0 0 90 0 90 90 90 0 90 180 90)"},
      {{Fill::Single{5, in({0.5, 1e-7, 2}, false)}}, "fill=5 (0.5 0.0000001 2)"},
      {{Fill::Array{{{{0, 1}, {0, 0}, {0, 0}}},
                    {{1, std::nullopt}, {2, TransformSpec{Number{3}}}}}},
       "fill=0:1 0:0 0:0 1 2 (3)"},
      {{Fill::Array{{{{-1, 1}, {0, 0}, {0, 0}}}, {}}}, "fill=-1:1 0:0 0:0 "},
      {{Fill::Array{{{{0, 1}, {0, 0}, {0, 0}}},
                    {{1, in({1, 2, 3}, true)}, {2, TransformSpec{Number{3}}}}}},
       "*fill=0:1 0:0 0:0 1 (1 2 3) 2 (3)"},
      {{Fill::Array{{{{0, 1}, {0, 0}, {0, 0}}},
                    {{1, in({1, 2, 3}, true)}, {2, in({1, 2, 3}, false)}}}},
       std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.fill.to_param(), c.text) << c.text.value_or("(none)");
}

TEST(FillToParam, ReadsBack) {
  // Each written text is read back on a Cell card from token 2. This covers a repeat, and an
  // interpolation followed by an inline transform.
  for (std::string value : {"5 (3)", "-1:0 0:1 0:0 1 (2) 3 2r", "0:3 0:0 0:0 1 2I 4 (1 2 3)"}) {
    std::expected<Fill, ReadError> fill = read(value);
    ASSERT_TRUE(fill) << value;
    std::optional<std::string> text = fill->to_param();
    ASSERT_TRUE(text) << value;
    Card card(*text, CardKind::Cell);
    std::expected<Fill, ReadError> again = param::read_fill(card, 2, card.tokens().size(), false);
    ASSERT_TRUE(again) << *text;
    EXPECT_EQ(*again, *fill) << *text;
  }
}

TEST(FillEquality, FollowsTheValues) {
  // Equality compares values as double == does: a Number and a one-value Inline differ, 0.0 equals
  // -0.0, and a NaN never equals itself. The degrees flag, each range bound, the entry count and
  // the Single or Array form all count.
  Fill number{Fill::Single{5, TransformSpec{Number{3}}}};
  Fill inline_one{Fill::Single{5, TransformSpec{Inline{{3}, false}}}};
  EXPECT_NE(number, inline_one);
  EXPECT_EQ(number, (Fill{Fill::Single{5, TransformSpec{Number{3}}}}));
  EXPECT_NE((Fill{Fill::Single{5, std::nullopt}}),
            (Fill{Fill::Single{5, TransformSpec{Number{3}}}}));
  EXPECT_EQ((Fill{Fill::Single{5, TransformSpec{Inline{{0.0}, false}}}}),
            (Fill{Fill::Single{5, TransformSpec{Inline{{-0.0}, false}}}}));
  Fill nan{Fill::Single{5, TransformSpec{Inline{{std::nan("")}, false}}}};
  EXPECT_NE(nan, nan);
  EXPECT_NE((Fill{Fill::Single{5, TransformSpec{Inline{{1, 2}, false}}}}),
            (Fill{Fill::Single{5, TransformSpec{Inline{{1, 2}, true}}}}));
  Fill::Array a{{{{0, 1}, {0, 0}, {0, 0}}}, {{1, std::nullopt}, {2, std::nullopt}}};
  Fill::Array b = a;
  EXPECT_EQ(Fill{a}, Fill{b});
  b.ranges[2].hi = 1;
  EXPECT_NE(Fill{a}, Fill{b});
  b = a;
  b.entries.pop_back();
  EXPECT_NE(Fill{a}, Fill{b});
  EXPECT_NE((Fill{Fill::Single{1, std::nullopt}}),
            (Fill{Fill::Array{{{{0, 0}, {0, 0}, {0, 0}}}, {{1, std::nullopt}}}}));
}

// The runs of a fill, written out, give the universes of its entries; the runs follow the
// tokens, not the elements.
TEST(ReadFillNames, NameWhatTheEntriesHold) {
  using R = std::vector<UniverseRun>;
  using T = std::vector<TransformSpec>;
  // Each UniverseRun here is {first, step, count}. A repeat is one run with step 0, and an
  // interpolation is one run of its middle values with their common step. Transform groups are
  // listed apart in transforms, never as runs.
  struct {
    std::string value;
    R runs;
    T transforms;
  } cases[] = {
      {"5", {{5, 0, 1}}, {}},
      {"5 (3)", {{5, 0, 1}}, {{Number{3}}}},
      {"0:1 0:0 0:0 1 2", {{1, 0, 1}, {2, 0, 1}}, {}},
      {"0:4 0:0 0:0 1 (2) 3 2r 4 (0 0 1)",
       {{1, 0, 1}, {3, 0, 1}, {3, 0, 2}, {4, 0, 1}},
       {{Number{2}}, {Inline{{0, 0, 1}, false}}}},
      {"0:4 0:0 0:0 10 3i -2", {{10, 0, 1}, {7, -3, 3}, {-2, 0, 1}}, {}},
      {"0:2 0:0 0:0 3 -2m 1m", {{3, 0, 1}, {-6, 0, 1}, {-6, 0, 1}}, {}},
      {"0:2 0:0 0:0 -9223372036854775808 1i 9223372036854775806",
       {{INT64_MIN, 0, 1}, {-1, INT64_MAX, 1}, {INT64_MAX - 1, 0, 1}},
       {}},
      {"0:1023 0:1023 0:63 1 67108863r", {{1, 0, 1}, {1, 0, 67108863}}, {}},
      {"0:1023 0:1023 0:63 1 67108862i 67108864",
       {{1, 0, 1}, {2, 1, 67108862}, {67108864, 0, 1}},
       {}},
  };
  for (const auto& c : cases) {
    Card card = fill_card(c.value);
    std::expected<FillNames, ReadError> names =
        param::read_fill_names(card, 2, card.tokens().size(), false);
    ASSERT_TRUE(names) << c.value << ": " << names.error().text();
    EXPECT_EQ(names->runs, c.runs) << c.value;
    EXPECT_EQ(names->transforms, c.transforms) << c.value;
    std::expected<Fill, ReadError> fill = read(c.value);
    ASSERT_TRUE(fill) << c.value;
    const auto* array = std::get_if<Fill::Array>(&fill->form);
    // 0:1023 0:1023 0:63 is 2^26 elements, so only arrays of at most 100 entries are expanded from
    // their runs and compared.
    if (!array || array->entries.size() > 100) continue;
    std::vector<int64_t> written;
    for (const UniverseRun& run : names->runs)
      for (uint64_t k = 0; k < run.count; ++k)
        written.push_back(static_cast<int64_t>(run.first + static_cast<__int128>(k) * run.step));
    EXPECT_EQ(written, universes(*fill)) << c.value;
  }
}

// A repeat is one question about its universe, however long; an interpolation asks about each
// of its values.
TEST(ReadFillNames, EachUniverseOncePerRun) {
  // {1, 0, 67108863} gives a single visit of 1 rather than 2^26 - 1 visits, while {4, -2, 3} gives
  // 4, 2 and 0.
  FillNames names{{{1, 0, 1}, {1, 0, 67108863}, {4, -2, 3}}, {}};
  std::vector<int64_t> visited;
  names.for_each_universe([&](int64_t u) { visited.push_back(u); });
  EXPECT_EQ(visited, (std::vector<int64_t>{1, 1, 4, 2, 0}));
}

}  // namespace
}  // namespace quarvel
