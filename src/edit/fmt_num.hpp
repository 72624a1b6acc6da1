#pragma once

#include <optional>
#include <span>
#include <string>

#include "edit/edit_error.hpp"

namespace quarvel::edit {

// A number as edits write it into a card: the shortest decimal that reads back to `v`, without
// an exponent ("1", "2.5", "-0", "NaN", "inf"), except for finite non-zero values below 1e-4 or
// from 1e15 on in magnitude, which take the shortest exponent form ("1e-5", "2.5e15").
std::string fmt_num(double v);

// Refuses a value that fmt_num would write as a word (NaN, an infinity), which no card reads
// back as a number: "a card cannot hold {}: MCNP reads only finite numbers", the value as
// Python prints it.
std::optional<EditError> unwritable(double v);
std::optional<EditError> unwritable(std::span<const double> values);

// The values written by fmt_num, joined by single blanks.
std::string join_nums(std::span<const double> values);

}  // namespace quarvel::edit
