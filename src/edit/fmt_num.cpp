/*
 * Writes numbers as edits put them into cards, and refuses values that cannot be written that way.
 */
#include "edit/fmt_num.hpp"

#include <cmath>

#include "core/text/numtext.hpp"

namespace quarvel::edit {

std::string fmt_num(double v) {
  double magnitude = std::fabs(v);
  // Example: 5e-5 is below 1e-4 and takes the exponent form, while 0.5 does not. Zero, NaN and the
  // infinities never take the exponent form, because both checks exclude them.
  bool exponent = std::isfinite(v) && magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e15);
  return exponent ? numtext::exponent(v) : numtext::plain(v);
}

std::optional<EditError> unwritable(double v) {
  if (std::isfinite(v)) return std::nullopt;
  std::string shown = std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
  return EditError(ErrorCode::NotFiniteValue, {std::move(shown)});
}

std::optional<EditError> unwritable(std::span<const double> values) {
  for (double v : values)
    if (std::optional<EditError> problem = unwritable(v)) return problem;
  return std::nullopt;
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
