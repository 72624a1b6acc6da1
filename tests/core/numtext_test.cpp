/*
 * Checks the two double-to-text forms in numtext against fixed tables and a round trip. plain
 * writes a double's digits in positional notation with no exponent, so 5e-324 becomes 323 zeros
 * after the point and then a 5. It drops the sign of NaN but keeps the sign of an infinity. repr
 * always shows a fractional part or an exponent: it uses the exponent below 1e-4 and from 1e16 up.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "core/text/numtext.hpp"
#include "core/text/scan.hpp"

namespace quarvel {
namespace {

TEST(Plain, ShortestDecimalWithoutExponent) {
  struct {
    double value;
    std::string text;
  } cases[] = {
      {1, "1"},
      {0, "0"},
      {-0.0, "-0"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {0.00001, "0.00001"},
      {1e-7, "0.0000001"},
      {123.456, "123.456"},
      {4.641588833612778, "4.641588833612778"},
      {1e15, "1000000000000000"},
      {1e23, "100000000000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numtext::plain(c.value), c.text) << c.text;
}

TEST(Plain, ReadsBackToTheSameDouble) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns reach subnormals, negative zero and every exponent; the infinities and
    // NaNs they also yield are skipped, so only finite values go through the round trip.
    double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v)) continue;
    std::string text = numtext::plain(v);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    std::optional<double> back = scan::parse_float(text);
    ASSERT_TRUE(back) << text;
    // Bits are compared rather than values, so a -0 that read back as 0 would fail.
    ASSERT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(v)) << text;
  }
}

TEST(Repr, FractionAlwaysShownExponentAtTheExtremes) {
  struct {
    double value;
    std::string text;
  } cases[] = {
      {1, "1.0"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {-12, "-12.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-5"},
      {-2.5e-7, "-2.5e-7"},
      {9999999999999998, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.5e300, "1.5e300"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numtext::repr(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace quarvel
