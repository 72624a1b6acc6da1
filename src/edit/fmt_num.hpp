#pragma once

#include <span>
#include <string>

namespace quarvel::edit {

// A number as edits write it into a card: the shortest decimal that reads back to `v`, without
// an exponent ("1", "2.5", "-0", "NaN", "inf"), except for finite non-zero values below 1e-4 or
// from 1e15 on in magnitude, which take the shortest exponent form ("1e-5", "2.5e15").
std::string fmt_num(double v);

// The values written by fmt_num, joined by single blanks.
std::string join_nums(std::span<const double> values);

}  // namespace quarvel::edit
