/*
 * Turns doubles into decimal text. shortest splits the shortest round-trip digits from
 * std::to_chars into sign, digits and exponent, and plain, exponent and repr each lay those digits
 * out in their own form.
 */
#include "core/text/numtext.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace quarvel::numtext {

Shortest shortest(double v) {
  if (!std::isfinite(v)) throw std::logic_error("numtext::shortest of a value that is not finite");
  // The scientific form of std::to_chars gives the shortest round-trip digits; only its
  // layout ("1.5e+20") is not ours.
  char buf[32];
  char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  Shortest s;
  const char* p = buf;
  if (*p == '-') {
    s.negative = true;
    ++p;
  }
  // Only the digits are kept, without the point, so `count` is the number of significant digits.
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') s.digits[s.count++] = *p;
  ++p;  // 'e'
  if (p < end && *p == '+') ++p;
  std::from_chars(p, end, s.exponent);
  return s;
}

std::string plain(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  Shortest s = shortest(v);
  std::string out;
  if (s.negative) out += '-';
  std::string_view digits(s.digits, s.count);
  int n = s.count, e = s.exponent;
  // With n digits and exponent e: 1.5e20 gives "15" and 19 zeros; 1.25 (e 0) gives "1.25"; 0.0015
  // (e -3) gives "0.", 2 zeros, then "15".
  if (e >= n - 1) {
    out += digits;
    out.append(e - n + 1, '0');
  } else if (e >= 0) {
    out += digits.substr(0, e + 1);
    out += '.';
    out += digits.substr(e + 1);
  } else {
    out += "0.";
    out.append(-e - 1, '0');
    out += digits;
  }
  return out;
}

std::string exponent(double v) {
  Shortest s = shortest(v);
  std::string out = s.negative ? "-" : "";
  out += s.digits[0];
  if (s.count > 1) {
    out += '.';
    out.append(s.digits + 1, s.count - 1);
  }
  return out + "e" + std::to_string(s.exponent);
}

std::string repr(double v) {
  double magnitude = std::fabs(v);
  if (std::isfinite(v) && magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16))
    return exponent(v);
  std::string out = plain(v);
  // Only finite values get ".0": "NaN" and "inf" stay as plain wrote them.
  if (std::isfinite(v) && out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace quarvel::numtext
