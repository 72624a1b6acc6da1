/*
 * Tests reading a TRCL value into a `TransformSpec`, which is either a transform number or an
 * inline list of values in parentheses, together with a degrees flag. `read_trcl` takes a token
 * range of a cell card; `paren_group` reads one parenthesised group from a list of token indexes
 * and reports how many entries it used. Errors are checked with their exact message and byte span.
 * The last test covers how a spec is written back as text and which parts take part in equality.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <string>
#include <vector>

#include "core/readers/param.hpp"
#include "read_error_print.hpp"

namespace quarvel {
namespace {

using Number = TransformSpec::Number;
using Inline = TransformSpec::Inline;

// The value of `trcl=` followed by `value`: its tokens start at index 2.
std::expected<TransformSpec, ReadError> trcl(const std::string& value, bool degrees = false) {
  Card card("trcl=" + value, CardKind::Cell);
  // The range ends at the token count, so the rest of the card, including any comments, is the
  // value.
  return param::read_trcl(card, 2, card.tokens().size(), degrees);
}

TEST(ReadTrcl, Forms) {
  struct {
    std::string value;
    bool degrees;
    TransformSpec spec;
  } cases[] = {
      {"3", false, {Number{3}}},
      {"(3)", false, {Number{3}}},
      {"+3", false, {Number{3}}},
      {"( 1 2 )", false, {Inline{{1, 2}, false}}},
      {"(1 2 3)", true, {Inline{{1, 2, 3}, true}}},
      {"(0 0 1.5-3 $ note\nc a comment line\n     0 90 90 90 0 90 90 90 0)",
       true,
       {Inline{{0, 0, 0.0015, 0, 90, 90, 90, 0, 90, 90, 90, 0}, true}}},
      {"(1 2 3 1 0 0 0 1 0 0 0 1 -1)",
       false,
       {Inline{{1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, -1}, false}}},
  };
  for (const auto& c : cases) {
    std::expected<TransformSpec, ReadError> got = trcl(c.value, c.degrees);
    // The streamed message is evaluated only when the assertion fails, so `error()` is called only
    // when there is no value.
    ASSERT_TRUE(got) << c.value << ": " << got.error().text();
    EXPECT_EQ(*got, c.spec) << c.value;
  }
}

// Error spans are bytes of the card `trcl=<value>`: the value starts at byte 5.
TEST(ReadTrcl, Errors) {
  // Both the 4-value and the 14-value cases span the whole parenthesised value, from byte 5 to the
  // closing parenthesis.
  const std::string count4 =
      "a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)";
  struct {
    std::string value;
    Said error;
  } cases[] = {
      {"", {"TRCL has no value", 5, 5}},
      {"$ note", {"TRCL has no value", 5, 11}},
      {"0", {"transform number `0` is not a positive integer", 5, 6}},
      {"(-2)", {"transform number `-2` is not a positive integer", 6, 8}},
      {"(1.5)", {"transform number `1.5` is not a positive integer", 6, 9}},
      {"x", {"transform number `x` is not a positive integer", 5, 6}},
      {"1 2", {"TRCL takes one TR number, or an inline transform in parentheses", 5, 8}},
      {"(1 2 3 4)", {count4, 5, 14}},
      {"(1 2 3 4 5 6 7 8 9 10 11 12 13 14)",
       {"a transform has 14 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR "
        "card)",
        5, 39}},
      {"(1 2 3) 4", {"unexpected `4` after the TRCL transform", 13, 14}},
      {"(1 2 3) 4 5", {"unexpected `4` after the TRCL transform", 13, 16}},
      {"( 1 ( 2 ) )", {"nested `(` in a transform", 9, 10}},
      {"(1 2 3", {"transform `(` is never closed", 5, 11}},
      {"(", {"transform `(` is never closed", 5, 6}},
      {"()", {"empty transform `()`", 5, 7}},
      {"(1 2R 3)", {"`2R` in a transform is not a number", 8, 10}},
      {"(1 J 3)", {"`J` in a transform is not a number", 8, 9}},
      {"(1 2 3 4 x)", {"`x` in a transform is not a number", 14, 15}},
  };
  for (const auto& c : cases) {
    // Every error case reads with degrees off.
    std::expected<TransformSpec, ReadError> got = trcl(c.value);
    ASSERT_FALSE(got) << c.value;
    EXPECT_EQ(got.error(), c.error) << c.value;
  }
}

TEST(ParenGroup, UsesTheListUpToItsClosingParenthesis) {
  Card card("( 5 ) ( 1 2 3 ) 7", CardKind::Cell);
  // The card has nine tokens, indexes 0 to 8; the first group, `( 5 )`, uses three of them.
  std::vector<uint32_t> list = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::expected<param::Group, ReadError> first = param::paren_group(card, list, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->spec, (TransformSpec{Number{5}}));
  EXPECT_EQ(first->used, 3u);
  std::expected<param::Group, ReadError> second =
      param::paren_group(card, std::span(list).subspan(3), true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->spec, (TransformSpec{Inline{{1, 2, 3}, true}}));
  EXPECT_EQ(second->used, 5u);
  // An empty list has no tokens to point at, so the span is the empty range 0 to 0.
  EXPECT_EQ(param::paren_group(card, {}, false).error(),
            (Said{"transform `(` is never closed", 0, 0}));
  std::vector<uint32_t> beyond = {0, 1, 99};
  // Index 99 lies past the card's tokens, and the read throws instead of returning an error.
  EXPECT_THROW(param::paren_group(card, beyond, false), std::out_of_range);
}

TEST(TransformSpecText, ShortestDecimalsWithoutExponent) {
  EXPECT_EQ((TransformSpec{Inline{{1, 0.5, 100}, false}}.text()), "(1 0.5 100)");
  // Values are written without an exponent (`1e-7` becomes `0.0000001`), negative zero keeps its
  // sign, and the degrees flag does not appear in the text.
  EXPECT_EQ((TransformSpec{Inline{{1e-7, -0.0}, true}}.text()), "(0.0000001 -0)");
  EXPECT_EQ((TransformSpec{Inline{{}, false}}.text()), "()");
  EXPECT_EQ((TransformSpec{Number{7}}.text()), "7");
  // Variants and the degrees flag take part in equality.
  EXPECT_NE((TransformSpec{Number{3}}), (TransformSpec{Inline{{3}, false}}));
  EXPECT_NE((TransformSpec{Inline{{1, 2}, false}}), (TransformSpec{Inline{{1, 2}, true}}));
}

}  // namespace
}  // namespace quarvel
