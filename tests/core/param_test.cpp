/*
 * Checks the parameter value readers on cell cards. They take a token index range and return
 * either one number or a ReadError with a message and a byte span. The range is clamped to the
 * card's end, comments inside it are skipped, and more than one value is refused. An error span
 * covers the offending value bytes, or the comment or empty place where a value was expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/readers/param.hpp"
#include "read_error_print.hpp"

namespace quarvel {
namespace {

// A parameter's value range [start, end) of token indices on a cell card; errors carry bytes.
struct Range {
  std::string text;
  size_t start, end;
};

// 1.5-3 is read as 1.5 times ten to the minus three, and an exponent too large for a double gives
// infinity rather than an error.
TEST(ParamScalar, ReadsNumbers) {
  struct {
    Range range;
    std::string name;
    double value;
  } cases[] = {
      {{"rho 1.5-3", 1, 2}, "RHO", 0.0015},
      {{"imp:n=1e400", 4, 5}, "IMP", std::numeric_limits<double>::infinity()},
      {{"rho $ note\n     2 $ after", 1, 4}, "RHO", 2},
      {{"rho 3", 1, 99}, "RHO", 3},     // the card's end is the limit
      {{"rho 2 u=3", 1, 2}, "RHO", 2},  // the range ends before the next parameter
  };
  for (const auto& c : cases) {
    Card card(c.range.text, CardKind::Cell);
    std::expected<double, ReadError> v =
        param::read_float(card, c.name, c.range.start, c.range.end);
    ASSERT_TRUE(v) << c.range.text << ": " << v.error().text();
    EXPECT_EQ(*v, c.value) << c.range.text;
  }
  Card u("u=+5", CardKind::Cell);
  EXPECT_EQ(param::read_int(u, "U", 2, 3), 5);
  // scalar gives the index of the lone value token, here 2.
  EXPECT_EQ(param::scalar(u, "U", 2, 3), 2u);
}

// The literal inf is refused as not a number, even though an overflowing exponent reads as
// infinity. A span over several values runs from the start of the first value to the end of the
// last, comments between included.
TEST(ParamScalar, Errors) {
  struct {
    Range range;
    std::string name;
    bool integer;
    Said error;
  } cases[] = {
      {{"imp:n=", 4, 4}, "IMP", false, {"IMP has no value", 6, 6}},
      {{"imp:n= $ note", 4, 5}, "IMP", false, {"IMP has no value", 7, 13}},
      {{"rho 1 2", 1, 3}, "RHO", false, {"RHO takes one value, found `1 2`", 4, 7}},
      {{"rho 1 $ note\n     2 $ x", 1, 5},
       "RHO",
       false,
       {"RHO takes one value, found `1 $ note\n     2`", 4, 19}},
      {{"rho 1r", 1, 2}, "RHO", false, {"RHO value `1r` is not a number", 4, 6}},
      {{"rho abc", 1, 2}, "RHO", false, {"RHO value `abc` is not a number", 4, 7}},
      {{"rho inf", 1, 2}, "RHO", false, {"RHO value `inf` is not a number", 4, 7}},
      {{"u=5.", 2, 3}, "U", true, {"U value `5.` is not an integer", 2, 4}},
      {{"u=2.0", 2, 3}, "U", true, {"U value `2.0` is not an integer", 2, 5}},
      {{"u=1 2", 2, 4}, "U", true, {"U takes one value, found `1 2`", 2, 5}},
      {{"u=", 2, 2}, "U", true, {"U has no value", 2, 2}},
  };
  for (const auto& c : cases) {
    Card card(c.range.text, CardKind::Cell);
    ReadError got = c.integer ? param::read_int(card, c.name, c.range.start, c.range.end).error()
                              : param::read_float(card, c.name, c.range.start, c.range.end).error();
    EXPECT_EQ(got, c.error) << c.range.text;
  }
}

// A particle matches when it equals one comma-separated entry after trimming and case folding. An
// empty particle matches an empty list or any empty entry. Entries are not split into letters, so
// `np` does not contain `n`.
TEST(NamesParticle, DesignatorLists) {
  struct {
    std::string list, particle;
    bool names;
  } cases[] = {
      {"n,p", "P", true}, {"n , e", "e", true}, {"np", "n", false},   {"", "", true},
      {"", "n", false},   {"n,,p", "", true},   {"n,p", " p ", true}, {"n,p", "h", false},
      {"N", "n", true},   {"n,p,", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(param::names_particle(c.list, c.particle), c.names) << c.list << " / " << c.particle;
}

}  // namespace
}  // namespace quarvel
