#include "core/text/scan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/text/ascii.hpp"

namespace quarvel::scan {

namespace {

using ascii::is_digit;

// An exponent beyond this moves any mantissa a card can hold (under 4 GiB of digits) out of
// the range of doubles, so larger ones are clamped to it.
constexpr int64_t kExponentClamp = 100'000'000'000;

// A checked decimal without its sign: the digits before and after the point, and the exponent.
struct Decimal {
  std::string_view whole;
  std::string_view frac;
  uint64_t digits = 0;  // whole's and frac's digits as one integer, when they number 19 or fewer
  int64_t exponent = 0;
};

// Reads `digits [. digits]` or `. digits` at the front of s into d, the digits' value taken in
// the same pass; the length read, 0 when there is no digit. Inlined into each reading, so that
// one which only checks drops the value.
[[gnu::always_inline]] inline size_t read_mantissa(std::string_view s, Decimal& d) {
  const char* begin = s.data();
  const char* end = begin + s.size();
  uint64_t digits = 0;  // wraps past 19 digits, where it is not used
  auto run = [&](const char* p) {
    for (; p < end; ++p) {
      uint64_t digit = static_cast<unsigned char>(*p) - uint64_t{'0'};
      if (digit > 9) break;
      digits = digits * 10 + digit;
    }
    return p;
  };
  const char* p = run(begin);
  d.whole = {begin, p};
  d.frac = {};
  if (p < end && *p == '.') {
    const char* q = run(p + 1);
    d.frac = {p + 1, q};
    p = q;
  }
  d.digits = digits;
  return d.whole.empty() && d.frac.empty() ? 0 : static_cast<size_t>(p - begin);
}

// An exponent that fills s: an optional sign, then one or more digits; clamped.
std::optional<int64_t> read_exponent(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t e = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    e = std::min(e * 10 + (c - '0'), kExponentClamp);
  }
  return negative ? -e : e;
}

// Whether a non-zero d is above 1: tells an overflow from an underflow when std::from_chars
// reports the value out of range.
bool above_one(const Decimal& d) {
  size_t lead = d.whole.find_first_not_of('0');
  int64_t magnitude;  // the power of ten of the first non-zero digit, before the exponent
  if (lead != std::string_view::npos) {
    magnitude = static_cast<int64_t>(d.whole.size() - lead) - 1;
  } else {
    lead = d.frac.find_first_not_of('0');
    magnitude = -static_cast<int64_t>(lead) - 1;
  }
  return magnitude + d.exponent > 0;
}

// The powers of ten that doubles hold exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// d as digits times an exact power of ten, when both are exact doubles: one multiplication or
// division then rounds once, to the nearest double, as a full reading would.
std::optional<double> exact_product(const Decimal& d) {
  constexpr int64_t kMaxPower = std::size(kExactPowers) - 1;
  if (d.whole.size() + d.frac.size() > 19) return std::nullopt;
  int64_t power = d.exponent - static_cast<int64_t>(d.frac.size());
  if (d.digits > (uint64_t{1} << 53) || power < -kMaxPower || power > kMaxPower)
    return std::nullopt;
  double m = static_cast<double>(d.digits);
  return power >= 0 ? m * kExactPowers[power] : m / kExactPowers[-power];
}

// The double nearest to d by a full reading of `text`, d written in a form std::from_chars
// reads. Out of line: short decimals, nearly all of them, never need it.
[[gnu::noinline]] double full_reading(std::string_view text, const Decimal& d) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range)
    return above_one(d) ? std::numeric_limits<double>::infinity() : 0.0;
  return v;
}

// The double nearest to d, `text` being d written in a form std::from_chars reads.
double nearest(std::string_view text, const Decimal& d) {
  if (std::optional<double> v = exact_product(d)) return *v;
  return full_reading(text, d);
}

// The double nearest to d when d is not written out anywhere (the retry with a supplied
// exponent letter): d is rewritten on the stack as integer digits and an exponent. Past 800
// significant digits only whether a non-zero digit follows can change the rounding of a
// double, so the rest is kept as one sticky digit.
double nearest_rewritten(const Decimal& d) {
  constexpr size_t kKeep = 800;
  char buf[kKeep + 32];
  size_t n = 0, dropped = 0;
  bool sticky = false;
  for (std::string_view part : {d.whole, d.frac}) {
    for (char c : part) {
      if (n == 0 && c == '0') continue;
      if (n < kKeep) {
        buf[n++] = c;
      } else {
        ++dropped;
        sticky = sticky || c != '0';
      }
    }
  }
  if (n == 0) return 0.0;
  int64_t exponent =
      d.exponent - static_cast<int64_t>(d.frac.size()) + static_cast<int64_t>(dropped);
  if (sticky) {
    buf[n++] = '1';
    --exponent;
  }
  buf[n++] = 'e';
  char* end = std::to_chars(buf + n, buf + sizeof buf, exponent).ptr;
  return nearest({buf, static_cast<size_t>(end - buf)}, d);
}

std::optional<double> special(std::string_view u) {
  if (u.empty() || (ascii::lower(u[0]) != 'i' && ascii::lower(u[0]) != 'n')) return std::nullopt;
  if (ascii::iequals(u, "inf") || ascii::iequals(u, "infinity"))
    return std::numeric_limits<double>::infinity();
  if (ascii::iequals(u, "nan")) return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

// Whether a reading works out the value, or only checks that the text reads (giving 0).
enum class Mode : bool { Check, Convert };

// The readings below give whether the text reads and put the value in `v`: an optional
// assembled across their many exits went through memory on every call.

// t by the float grammar, its optional sign included.
template <Mode mode>
bool read_float(std::string_view t, double& v) {
  bool negative = !t.empty() && t[0] == '-';
  std::string_view u = t;
  if (!u.empty() && (u[0] == '+' || u[0] == '-')) u.remove_prefix(1);
  Decimal d;
  size_t m = read_mantissa(u, d);
  double x = 0.0;
  if (m == 0) {
    // Only a text that starts with no digit nor point can be a word such as inf.
    std::optional<double> s = special(u);
    if (!s) return false;
    x = *s;
  } else {
    if (m < u.size()) {
      if (u[m] != 'e' && u[m] != 'E') return false;
      std::optional<int64_t> e = read_exponent(u.substr(m + 1));
      if (!e) return false;
      d.exponent = *e;
    }
    if constexpr (mode == Mode::Convert) x = nearest(u, d);
  }
  v = negative ? -x : x;
  return true;
}

// t read as mantissa + `e` + exponent, the exponent being the signed digits from the sign at
// `at` on.
template <Mode mode>
bool read_split(std::string_view t, size_t at, double& v) {
  std::string_view mantissa = t.substr(0, at);
  bool negative = mantissa[0] == '-';
  if (mantissa[0] == '+' || mantissa[0] == '-') mantissa.remove_prefix(1);
  Decimal d;
  if (mantissa.empty() || read_mantissa(mantissa, d) != mantissa.size()) return false;
  std::optional<int64_t> e = read_exponent(t.substr(at));
  if (!e) return false;
  d.exponent = *e;
  double x = 0.0;
  if constexpr (mode == Mode::Convert) x = nearest_rewritten(d);
  v = negative ? -x : x;
  return true;
}

// The number parse_float reads; in Check mode only whether it reads.
template <Mode mode>
bool read_number(std::string_view text, double& v) {
  if (text.empty()) return false;
  std::string_view t = text[0] == '+' ? text.substr(1) : text;
  if (read_float<mode>(t, v)) return true;
  if (t.size() < 2) return false;
  // The exponent letter may have been left out (`1.5-3`). The supplied exponent must run to
  // the end as digits, so only the last sign can start it.
  size_t at = t.find_last_of("+-");
  if (at == std::string_view::npos || at == 0 || t[at - 1] == 'e' || t[at - 1] == 'E') return false;
  return read_split<mode>(t, at, v);
}

}  // namespace

SplitName split_name(std::string_view name) {
  size_t p = 0;
  while (p < name.size() && !is_digit(name[p]))
    ++p;
  std::string_view rest = name.substr(p);
  // A sign is never part of the number, nor left behind in the prefix: `f-5` has none.
  bool signed_digits = p > 0 && (name[p - 1] == '-' || name[p - 1] == '+');
  if (rest.empty() || signed_digits || !ascii::all_digits(rest)) return {name, std::nullopt};
  return {name.substr(0, p), parse_int(rest)};
}

std::optional<double> parse_float(std::string_view text) {
  double v = 0.0;
  if (!read_number<Mode::Convert>(text, v)) return std::nullopt;
  return v;
}

bool reads_as_float(std::string_view text) {
  double v = 0.0;
  return plain_decimal(text) || read_number<Mode::Check>(text, v);
}

std::optional<int64_t> whole(double value) {
  // 2^63: the first magnitude past the range.
  if (value != std::trunc(value) || !(std::fabs(value) < 9223372036854775808.0))
    return std::nullopt;
  return static_cast<int64_t>(value);
}

std::optional<int64_t> parse_whole(std::string_view text) {
  std::optional<double> value = parse_float(text);
  if (!value) return std::nullopt;
  return whole(*value);
}

std::optional<uint64_t> parse_long_count(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : text) {
    uint64_t digit = static_cast<unsigned char>(c) - uint64_t{'0'};
    if (digit > 9 || __builtin_mul_overflow(n, 10u, &n) || __builtin_add_overflow(n, digit, &n))
      return std::nullopt;
  }
  return n;
}

}  // namespace quarvel::scan
