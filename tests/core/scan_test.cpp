#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/scan.hpp"

namespace quarvel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares bit for bit, so -0 and 0 differ and NaN equals NaN.
bool same(double a, double b) {
  return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
}

// The check without conversion accepts exactly what the conversion reads.
TEST(ParseFloat, Reads) {
  struct {
    std::string text;
    double value;
  } cases[] = {
      {"1.5e-3", 0.0015},
      {"1.5-3", 0.0015},  // the exponent letter left out
      {"-1.5-3", -0.0015},
      {"2+2", 200},
      {"1.5E+2", 150},
      {"+1", 1},
      {"++1", 1},
      {"+-2", -2},
      {"1.", 1},
      {".5", 0.5},
      {"-.5e1", -5},
      {"1.e5", 100000},
      {"0.1", 0.1},
      {"007", 7},
      {"-0", -0.0},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1.5+400", kInf},
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"1-400", 0},
      {"1e99999999999999999999999", kInf},
      {"1-99999999999999999999999", 0},
      {"0e99999999999999999999999", 0},
      {"0.000-99999999999999999999", 0},
      {"1e0000000000000000000000000005", 1e5},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.7976931348623159e308", kInf},
      {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
      {"2.4703282292062327e-324", 0},
      {"2.4703282292062328-324", std::numeric_limits<double>::denorm_min()},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"+INF", kInf},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
  };
  for (const auto& c : cases) {
    std::optional<double> v = scan::parse_float(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_TRUE(same(*v, c.value)) << c.text << " read as " << *v;
    EXPECT_TRUE(scan::reads_as_float(c.text)) << c.text;
  }
}

// Decimals short enough to be read as digits times an exact power of ten give the same double
// as a full reading, on both sides of where that shortcut stops.
TEST(ParseFloat, AgreesWithAFullReading) {
  auto full = [](const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  };
  std::vector<std::string> texts = {
      "9007199254740992",
      "9007199254740993",
      "9007199254740993e-1",
      "1e22",
      "1e23",
      "123456789012345678e-22",
      "8.589973e9",
      "1e-22",
      "4.35e-23",
      "0.000000000000000000001",
      "1234567890123456789",
      "12345678901234567890",
      "3.0000000000000004",
      "0.30000000000000004",
      "2.2250738585072014e-308",
  };
  std::mt19937_64 rng(20);
  auto digits = [&](std::string& text, uint64_t n) {
    for (; n > 0; --n)
      text += static_cast<char>('0' + rng() % 10);
  };
  for (int k = 0; k < 100000; ++k) {
    // Signed or not, with or without a point, digits on either side of it or both, around the
    // nineteen digits where the shortcut stops.
    std::string text = rng() % 4 == 0 ? "-" : "";
    digits(text, rng() % 12);
    if (rng() % 4 == 0) {
      digits(text, 1);
    } else {
      text += '.';
      digits(text, rng() % 12 + 1);
    }
    if (rng() % 2) text += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::optional<double> v = scan::parse_float(text);
    ASSERT_TRUE(v) << text;
    EXPECT_TRUE(same(*v, full(text))) << text;
    EXPECT_TRUE(scan::reads_as_float(text)) << text;
  }
}

TEST(ParseFloat, Refuses) {
  for (std::string text :
       {"",     "+",     "++",  "-",     "+++1",  "+-+1",  "1.5e",   "e5",    ".",
        "-.",   "1e",    "1e+", "1-",    "1-2-3", "1e5-3", "e-3",    "1d5",   "1D-3",
        "0x10", "0x1p3", " 1",  "1 ",    "1_000", "1,5",   "nan(1)", "infin", "in",
        "nanx", "1.5.3", "--1", "1e5e3", "inf-3", "abc",   "5r"}) {
    EXPECT_FALSE(scan::parse_float(text)) << text;
    EXPECT_FALSE(scan::reads_as_float(text)) << text;
  }
}

// The quick form: only what parse_float reads, and the exponent forms left to the full reading.
TEST(ParseFloat, PlainDecimal) {
  const std::pair<std::string_view, bool> cases[] = {
      {"0.5", true},  {"-.5", true},  {"5.", true},   {"+7", true},  {"007", true},
      {"", false},    {".", false},   {"-.", false},  {"+", false},  {"1.5.3", false},
      {"1e5", false}, {"1-3", false}, {"--1", false}, {"5r", false}, {"inf", false},
  };
  for (const auto& [text, plain] : cases) {
    EXPECT_EQ(scan::plain_decimal(text), plain) << text;
    if (plain) {
      EXPECT_TRUE(scan::parse_float(text)) << text;
    }
  }
}

// The supplied exponent letter rounds exactly like a written one, also past the digits that
// are kept when the text is rewritten without it.
TEST(ParseFloat, SuppliedExponentRoundsLikeAWrittenOne) {
  // 1 + 2^-53 exactly: halfway between 1 and the next double, so it rounds to even (1), and
  // any non-zero digit after it, however far, rounds it up.
  const std::string half = "1.00000000000000011102230246251565404236316680908203125";
  const std::string zeros(2000, '0');
  const double up = std::nextafter(1.0, 2.0);
  struct {
    std::string mantissa;
    double value;
  } cases[] = {
      {half, 1.0},
      {half + zeros, 1.0},
      {half + zeros + "1", up},
      {"0.000" + zeros + "1", 0.0},
      {"123456789" + zeros + ".5", kInf},
  };
  for (const auto& c : cases) {
    for (std::string exponent : {"0", "3", "2003", "-2003", "-2010"}) {
      std::string written = c.mantissa + "e" + exponent;
      std::string left_out = c.mantissa + (exponent[0] == '-' ? "" : "+") + exponent;
      std::optional<double> a = scan::parse_float(written), b = scan::parse_float(left_out);
      ASSERT_TRUE(a && b) << left_out.substr(0, 40);
      EXPECT_TRUE(same(*a, *b)) << c.mantissa.substr(0, 20) << " e" << exponent;
    }
    EXPECT_TRUE(same(*scan::parse_float(c.mantissa + "-0"), c.value)) << c.mantissa.substr(0, 20);
  }
}

TEST(ParseInt, ReadsAndRefuses) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct {
    std::string text;
    std::optional<int64_t> value;
  } cases[] = {
      {"+12", 12},
      {"-0", 0},
      {"++7", 7},
      {"+-7", -7},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", std::nullopt},
      {"-18446744073709551615", std::nullopt},  // fits 64 bits unsigned, not signed
      {"18446744073709551616", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+++7", std::nullopt},
      {"++-7", std::nullopt},  // one `+` is dropped, then only one sign may stand
      {"-+7", std::nullopt},
      {"--7", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan::parse_int(c.text), c.value) << c.text;
}

// Random digit runs on both sides of nineteen digits, signed or not, read as a full reading
// of 64-bit integers reads them.
TEST(ParseInt, AgreesWithAFullReading) {
  std::mt19937_64 rng(22);
  for (int k = 0; k < 100000; ++k) {
    std::string digits;
    for (uint64_t n = rng() % 23 + 1; n > 0; --n)
      digits += static_cast<char>('0' + (rng() % 3 == 0 ? 9 : rng() % 10));
    std::string text = rng() % 2 ? "-" + digits : digits;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(scan::parse_int(text), ec == std::errc() ? std::optional(v) : std::nullopt) << text;
    uint64_t u = 0;
    auto [uptr, uec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
    EXPECT_EQ(scan::parse_count(digits), uec == std::errc() ? std::optional(u) : std::nullopt)
        << digits;
  }
}

TEST(ParseCount, DigitsWithinSixtyFourBits) {
  struct {
    std::string text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0000000000000000000000000042", 42},  // more than nineteen digits, yet small
      {"1234567890123456789/", std::nullopt},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"1a", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan::parse_count(c.text), c.value) << c.text;
}

TEST(SplitName, PrefixAndNumber) {
  struct {
    std::string name;
    std::string prefix;
    std::optional<int64_t> number;
  } cases[] = {
      {"TR5", "TR", 5},
      {"*tr5", "*tr", 5},
      {"m10", "m", 10},
      {"tr0", "tr", 0},
      {"12", "", 12},
      {"m99999999999999999999", "m", std::nullopt},
      {"m1x", "m1x", std::nullopt},
      {"fmesh", "fmesh", std::nullopt},
      {"imp:n", "imp:n", std::nullopt},
      {"f-5", "f-5", std::nullopt},
      {"f+5", "f+5", std::nullopt},
      {"a-b5", "a-b", 5},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    scan::SplitName s = scan::split_name(c.name);
    EXPECT_EQ(s.prefix, c.prefix) << c.name;
    EXPECT_EQ(s.number, c.number) << c.name;
  }
}

TEST(IntAt, OnlyNumberTokensThatAreIntegers) {
  Card card("7 5r 1.5 x -3 $ 4", CardKind::Data);
  ASSERT_EQ(card.tokens().size(), 6u);
  std::optional<int64_t> expected[] = {7,  std::nullopt, std::nullopt, std::nullopt,
                                       -3, std::nullopt, std::nullopt};
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(scan::int_at(card, i), expected[i]) << i;
  EXPECT_EQ(scan::int_at(card, 1000), std::nullopt);
}

}  // namespace
}  // namespace quarvel
