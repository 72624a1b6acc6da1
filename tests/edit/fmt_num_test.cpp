/*
 * Checks that edit::fmt_num writes each double of a fixed table as the expected text, then that
 * the text for random finite doubles reads back through strtod to the identical value.
 */
#include "edit/fmt_num.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace quarvel {
namespace {

struct Case {
  double value;
  const char* text;
};

TEST(FmtNum, PlainAndExponentForms) {
  const double inf = std::numeric_limits<double>::infinity();
  // The table pins the switch of form: 0.0001 stays plain but 0.00009 becomes 9e-5, and 1e14 stays
  // plain but 1e15 becomes 1e15.
  const Case cases[] = {
      {1.0, "1"},
      {2.5, "2.5"},
      {-12.0, "-12"},
      {0.0, "0"},
      {-0.0, "-0"},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
      {inf, "inf"},
      {-inf, "-inf"},
      {0.0001, "0.0001"},
      {0.00009, "9e-5"},
      {0.00001, "1e-5"},
      {-1.25e-7, "-1.25e-7"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {123456789012345.6, "123456789012345.6"},
      {999999999999999.9, "999999999999999.9"},
      {999999999999999.0, "999999999999999"},
      {1e14, "100000000000000"},
      {1e15, "1e15"},
      {2.5e15, "2.5e15"},
      {1.5e20, "1.5e20"},
      {-2.5e15, "-2.5e15"},
      {1e300, "1e300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edit::fmt_num(c.value), c.text) << c.text;
}

// Whatever the value, the text reads back to the same double.
TEST(FmtNum, ReadsBackExactly) {
  // A fixed seed repeats the same 100000 values on every run.
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    // Raw bits reach every exponent, subnormals included; NaN never equals itself, so non-finite
    // patterns are skipped.
    double v = std::bit_cast<double>(random());
    if (!std::isfinite(v)) continue;
    std::string text = edit::fmt_num(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}

}  // namespace
}  // namespace quarvel
