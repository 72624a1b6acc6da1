#pragma once

#include <string>

namespace quarvel::numtext {

// The shortest decimal digits that read back to a finite double: the value is
// d1.d2...dn × 10^exponent (zero is the one digit 0 with exponent 0).
struct Shortest {
  bool negative = false;
  char digits[17] = {};
  int count = 0;
  int exponent = 0;
};

Shortest shortest(double v);

// The shortest decimal that reads back to v, never with an exponent: 1 for 1.0, 0.00001,
// 100000000000000000000000 for 1e23, -0, NaN, inf, -inf.
std::string plain(double v);

// The shortest digits of a finite double as d1.d2...dn `e` exponent: 1e-5, 2.5e15, -1.25e-7.
std::string exponent(double v);

// A float as reprs show it: the plain form with a fraction always written (1.0, -0.0), but
// the exponent form for non-zero values below 1e-4 or from 1e16 on in magnitude (1e-5, 1e16).
std::string repr(double v);

}  // namespace quarvel::numtext
