/*
 * Turns MCNP transform values into an Affine and applies, composes and inverts such maps.
 * from_values drops trailing empty values, then checks the count and finiteness, then fills the
 * translation. It builds the rotation from three given axes (12 or 13 values), from two axes with
 * the third as their cross product (9), or from one axis completed (6), and orthonormalizes each
 * rotation it builds; the 13th value is applied last. Its failures carry the empty span 0, 0.
 */
#include "core/readers/affine.hpp"

#include <cmath>

#include "core/readers/propagate.hpp"
#include "core/text/numtext.hpp"

namespace quarvel {

namespace {

using Vec = std::array<double, 3>;

constexpr double kTiny = 1e-12;

// A failure of the value arithmetic, which knows no place in a card.
std::unexpected<ReadError> failure(ErrorCode code, ErrorArgs args = {}) {
  return std::unexpected(ReadError{{code, std::move(args)}, 0, 0});
}

double dot(const Vec& a, const Vec& b) {
  // First two products, then the third: the same grouping that rotate, then and rotate_back use.
  return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}
double norm(const Vec& a) {
  return std::sqrt(dot(a, a));
}
bool usable_length(double n) {
  // A NaN length fails the first comparison and an infinite one fails the second.
  return n > kTiny && std::isfinite(n);
}

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec divided(const Vec& a, double d) {
  return {a[0] / d, a[1] / d, a[2] / d};
}

// a minus its component along the unit vector u.
Vec without(const Vec& a, const Vec& u) {
  double d = dot(a, u);
  return {a[0] - d * u[0], a[1] - d * u[1], a[2] - d * u[2]};
}

// A rotation entry as a cosine: multiples of 90 degrees give exact cosines.
double cosine_of_degrees(double a) {
  double q = a / 90;
  // Whole multiples of 90 small enough for int64 map exactly. 270 gives q = 3, so 0; −90 gives m =
  // −1 + 4 = 3, so 0; 180 gives −1.
  if (std::fabs(q) < 1e15 && q == std::trunc(q)) {
    int64_t m = static_cast<int64_t>(q) % 4;
    if (m < 0) m += 4;
    return m == 0 ? 1 : m == 2 ? -1 : 0;
  }
  return std::cos(a * 0.017453292519943295);
}

// The rotation when only x' is given: x' normalised, and y', z' completing it.
std::expected<std::array<double, 9>, ReadError> complete_x_axis(const Vec& a) {
  double n = norm(a);
  if (!usable_length(n)) return failure(ErrorCode::XAxisZero);
  Vec u = divided(a, n);
  // k is the index of u's largest component in magnitude, with ties going to the later index; e is
  // the unit vector on axis (k + 2) % 3.
  int k = std::fabs(u[0]) > std::fabs(u[1]) ? 0 : 1;
  if (!(std::fabs(u[k]) > std::fabs(u[2]))) k = 2;
  Vec e = {0, 0, 0};
  e[(k + 2) % 3] = 1;
  Vec w = cross(e, u);
  double nw = norm(w);
  Vec wh = divided(w, nw);
  // u's component on e's axis is no larger than u[k] in magnitude, so its square is at most ½ and
  // nw is at least √½. That keeps c below 1, so s is real.
  double c = 0.0637922 / nw;
  double s = std::sqrt(1 - c * c);
  Vec uw = cross(u, wh);
  // wh and u × wh are unit vectors orthogonal to u and to each other, so y is a unit vector
  // orthogonal to u, and z = u × y completes a right-handed set.
  Vec y = {s * wh[0] + c * uw[0], s * wh[1] + c * uw[1], s * wh[2] + c * uw[2]};
  Vec z = cross(u, y);
  // The axes go in as columns, matching R[i][j] as the cosine between main axis i and primed axis
  // j.
  return std::array<double, 9>{u[0], y[0], z[0], u[1], y[1], z[1], u[2], y[2], z[2]};
}

// Rᵀ·v, each component summed down a column of R.
std::array<double, 3> rotate_back(const std::array<double, 9>& r, const Vec& v) {
  std::array<double, 3> out;
  for (int j = 0; j < 3; ++j)
    out[j] = (r[j] * v[0] + r[3 + j] * v[1]) + r[6 + j] * v[2];
  return out;
}

}  // namespace

namespace affine {

bool accepts_count(size_t c) {
  return c <= 3 || c == 6 || c == 9 || c == 12 || c == 13;
}

std::expected<std::array<double, 9>, ReadError> orthonormalize(const std::array<double, 9>& axes) {
  const std::unexpected<ReadError> degenerate = failure(ErrorCode::RotationDegenerate);
  std::array<Vec, 3> m;
  for (int r = 0; r < 3; ++r) {
    // Rows are the primed axes; each is normalised first so an unscaled row does not skew the
    // columns.
    Vec row = {axes[3 * r], axes[3 * r + 1], axes[3 * r + 2]};
    double n = norm(row);
    if (!usable_length(n)) return degenerate;
    m[r] = divided(row, n);
  }
  // The main axes, in primed coordinates, are the columns; modified Gram-Schmidt in x, y, z
  // order, each new axis reduced by those before it in turn.
  std::array<Vec, 3> col;
  for (int j = 0; j < 3; ++j) {
    Vec v = {m[0][j], m[1][j], m[2][j]};
    for (int i = 0; i < j; ++i)
      v = without(v, col[i]);
    double n = norm(v);
    if (!usable_length(n)) return degenerate;
    col[j] = divided(v, n);
  }
  // Column j, which is main axis j in primed coordinates, becomes row j of R.
  return std::array<double, 9>{col[0][0], col[0][1], col[0][2], col[1][0], col[1][1],
                               col[1][2], col[2][0], col[2][1], col[2][2]};
}

}  // namespace affine

std::expected<Affine, ReadError> Affine::from_values(std::span<const std::optional<double>> values,
                                                     bool degrees) {
  size_t c = values.size();
  // Trailing empty values do not count: 1 2 3 followed by two empty values gives c = 3.
  while (c > 0 && !values[c - 1])
    --c;
  if (!affine::accepts_count(c)) return failure(ErrorCode::TransformCount, {std::to_string(c)});
  for (size_t i = 0; i < c; ++i)
    if (values[i] && !std::isfinite(*values[i]))
      return failure(ErrorCode::TransformNotFinite, {numtext::plain(*values[i])});

  Affine map;
  // With fewer than three values, the remaining translation components stay 0.
  for (size_t i = 0; i < 3 && i < c; ++i)
    map.translation[i] = values[i].value_or(0);

  // Value 3 + 3j + i is R[i][j]: the primed axes in turn, each in main coordinates.
  auto entry = [&](size_t pos) -> double {
    // Positions 3, 7 and 11 are the diagonal, which defaults to 1.
    if (!values[pos]) return (pos - 3) % 4 == 0 ? 1 : 0;
    return degrees ? cosine_of_degrees(*values[pos]) : *values[pos];
  };
  auto axis = [&](size_t j) -> Vec {
    return {entry(3 + 3 * j), entry(4 + 3 * j), entry(5 + 3 * j)};
  };

  // Starts at the identity, which a card of up to three values keeps.
  std::expected<std::array<double, 9>, ReadError> rotation = map.rotation;
  if (c >= 12) {
    Vec x = axis(0), y = axis(1), z = axis(2);
    rotation = affine::orthonormalize({x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]});
  } else if (c >= 9) {
    // The third axis is x' × y'; orthonormalize still straightens a y' that is not orthogonal to
    // x'.
    Vec x = axis(0), y = axis(1), z = cross(x, y);
    rotation = affine::orthonormalize({x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]});
  } else if (c >= 6) {
    rotation = complete_x_axis(axis(0));
  }
  if (!rotation) return propagate(rotation);
  map.rotation = *rotation;

  // c is 13 only when value 12 is present. With −1, t becomes −R·t: with R the identity, the
  // values 1 2 3 give (−1, −2, −3).
  if (c == 13) {
    double last = *values[12];
    if (last == -1) {
      Vec turned = map.rotate(map.translation);
      for (int i = 0; i < 3; ++i)
        map.translation[i] = -turned[i];
    } else if (last != 1) {
      return failure(ErrorCode::LastTransformValue, {numtext::plain(last)});
    }
  }
  return map;
}

Affine Affine::then(const Affine& outer) const {
  // The result is (R_o·R, R_o·t + t_o).
  const std::array<double, 9>& o = outer.rotation;
  const std::array<double, 9>& s = rotation;
  Affine out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      out.rotation[3 * i + j] =
          (o[3 * i] * s[j] + o[3 * i + 1] * s[3 + j]) + o[3 * i + 2] * s[6 + j];
    out.translation[i] = ((o[3 * i] * translation[0] + o[3 * i + 1] * translation[1]) +
                          o[3 * i + 2] * translation[2]) +
                         outer.translation[i];
  }
  return out;
}

std::array<double, 3> Affine::rotate(const std::array<double, 3>& v) const {
  const std::array<double, 9>& r = rotation;
  std::array<double, 3> out;
  for (int i = 0; i < 3; ++i)
    out[i] = (r[3 * i] * v[0] + r[3 * i + 1] * v[1]) + r[3 * i + 2] * v[2];
  return out;
}

std::array<double, 3> Affine::apply(const std::array<double, 3>& point) const {
  std::array<double, 3> out = rotate(point);
  for (int i = 0; i < 3; ++i)
    out[i] += translation[i];
  return out;
}

std::array<double, 3> Affine::apply_inverse(const std::array<double, 3>& point) const {
  return rotate_back(
      rotation, {point[0] - translation[0], point[1] - translation[1], point[2] - translation[2]});
}

Affine Affine::inverse() const {
  Affine out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.rotation[3 * i + j] = rotation[3 * j + i];
  // Rᵀ·t, negated below.
  std::array<double, 3> back = rotate_back(rotation, translation);
  for (int j = 0; j < 3; ++j)
    out.translation[j] = -back[j];
  return out;
}

bool Affine::is_reflection() const {
  const std::array<double, 9>& r = rotation;
  // Cofactor expansion of det R; a NaN determinant compares false.
  double det = r[2] * (r[7] * r[3] - r[4] * r[6]) +
               (r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[8] * r[3] - r[5] * r[6]));
  return det < 0.0;
}

}  // namespace quarvel
