#include "edit/fmt_num.hpp"

#include <cmath>

#include "core/numtext.hpp"

namespace quarvel::edit {
namespace {

// d1.d2...dn `e` exponent: "1e-5", "2.5e15".
std::string exponent_form(const numtext::Shortest& s) {
  std::string out = s.negative ? "-" : "";
  out += s.digits[0];
  if (s.count > 1) {
    out += '.';
    out.append(s.digits + 1, s.count - 1);
  }
  return out + "e" + std::to_string(s.exponent);
}

}  // namespace

std::string fmt_num(double v) {
  double magnitude = std::fabs(v);
  bool exponent = std::isfinite(v) && magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e15);
  return exponent ? exponent_form(numtext::shortest(v)) : numtext::plain(v);
}

std::string join_nums(std::span<const double> values) {
  std::string out;
  for (double v : values) {
    if (!out.empty()) out += ' ';
    out += fmt_num(v);
  }
  return out;
}

}  // namespace quarvel::edit
