/*
 * Formats a double with the fewest digits that read back to it. The shortest scientific text from
 * to_chars is split into its digits and the exponent of the first digit. Zero and magnitudes from
 * 1e-4 up to below 1e15 are laid out plainly, others as digits with an e exponent. NaN and
 * infinities become words, and infinity keeps its sign.
 */
#include "core/fmt_num.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace quarvel::edit {
namespace {

// The shortest digits that read back to |v| (no leading or trailing zeros beyond the first
// digit) and the decimal exponent of the first digit.
struct Digits {
  std::string digits;
  int exponent;
};

Digits shortest_digits(double magnitude) {
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific).ptr;
  std::string_view text(buf, end - buf);
  size_t e = text.find('e');
  Digits d{std::string(1, text[0]), 0};
  // "1.25e+02" gives digits "125" and exponent 2.
  if (e > 1) d.digits.append(text.substr(2, e - 2));  // skip the "."
  std::string_view exp = text.substr(e + 1);
  if (exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), d.exponent);
  return d;
}

std::string plain(const Digits& d) {
  int n = static_cast<int>(d.digits.size());
  // Digits "25", exponent -3: "0.0025".
  if (d.exponent < 0) return "0." + std::string(-d.exponent - 1, '0') + d.digits;
  // Digits "12", exponent 3: "1200".
  if (d.exponent >= n - 1) return d.digits + std::string(d.exponent - (n - 1), '0');
  // Digits "125", exponent 1: "12.5".
  return d.digits.substr(0, d.exponent + 1) + "." + d.digits.substr(d.exponent + 1);
}

std::string exponent_form(const Digits& d) {
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  return out + "e" + std::to_string(d.exponent);
}

}  // namespace

std::string fmt_num(double v) {
  if (std::isnan(v)) return "NaN";
  std::string sign = std::signbit(v) ? "-" : "";
  double magnitude = std::fabs(v);
  if (std::isinf(v)) return sign + "inf";
  Digits d = shortest_digits(magnitude);
  bool exponent = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e15);
  return sign + (exponent ? exponent_form(d) : plain(d));
}

}  // namespace quarvel::edit
