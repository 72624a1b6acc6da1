/*
 * Tests the Affine map. from_values builds a rotation and translation from up to 13 optional
 * values, with J marking a jumped one, and then, rotate, apply, apply_inverse, inverse and
 * is_reflection act on the result. Rotation arrays are row-major, and each given axis becomes a
 * column, so the axis values appear transposed in the expected arrays. Angles that are multiples
 * of 90 degrees, and axes of 0 and ±1, are compared exactly. Other maps are checked for
 * orthonormality or for round trips within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/readers/affine.hpp"
#include "read_error_print.hpp"

namespace quarvel {
namespace {

using Values = std::vector<std::optional<double>>;
using Rotation = std::array<double, 9>;
// J marks a jumped entry in a value list; a list of only jumps reads as no value at all.
constexpr std::nullopt_t J = std::nullopt;
constexpr Rotation kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// With degrees set, the nine rotation values are angles whose cosines give the entries: 0 90 90,
// 90 0 90, 90 90 0 gives the identity, as cos 0 is 1 and cos 90 is 0.
std::expected<Affine, ReadError> from(const Values& v, bool degrees = false) {
  return Affine::from_values(v, degrees);
}

// R·Rᵀ is the identity to rounding.
void expect_orthonormal(const Rotation& r, const std::string& what) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // r[3 * i + k] is row i, column k, so d is the dot product of rows i and j.
      double d = r[3 * i] * r[3 * j] + r[3 * i + 1] * r[3 * j + 1] + r[3 * i + 2] * r[3 * j + 2];
      EXPECT_NEAR(d, i == j ? 1 : 0, 1e-15) << what << " rows " << i << ", " << j;
    }
}

TEST(AffineFromValues, ExactMaps) {
  // s is chosen so that c² + s² = 1, making the expected columns (0, s, c) and (0, −c, s) unit
  // length and perpendicular.
  const double c = 0.0637922, s = std::sqrt(1 - c * c);
  struct {
    std::string what;
    Values values;
    bool degrees;
    // The case "identity rotation" also expects {}, so jumped or absent values leave an identity
    // rotation and zero translation, and two values leave the third translation entry 0.
    Affine map;
  } cases[] = {
      {"no value", {}, false, {}},
      {"only jumps", {J, J, J, J}, false, {}},
      {"translation, jumped rotation", {0, 0, 0, J, J, J, J, J, J, J, J, J}, false, {}},
      {"two values", {1, 2}, false, {kIdentity, {1, 2, 0}}},
      {"jumped translation", {J, 2, J, 1, 0, 0, 0, 1, 0, 0, 0, 1}, false, {kIdentity, {0, 2, 0}}},
      {"identity rotation", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, false, {}},
      {"left-handed axes",
       {0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0},
       false,
       {{0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 0, 0}}},
      {"degrees, identity", {0, 0, 0, 0, 90, 90, 90, 0, 90, 90, 90, 0}, true, {}},
      {"degrees, half turn",
       {0, 0, 0, 180, 90, 90, 90, -180, 90, 90, 90, 360},
       true,
       {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0}}},
      {"degrees, quarter turn",
       {0, 0, 0, 90, 0, 90, 180, 90, -270, 450, 90, 0},
       true,
       {{0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}}},
      // One axis is completed by a fixed small tilt, so even x' = (1, 0, 0) is not the identity.
      {"x' only", {0, 0, 0, 1, 0, 0}, false, {{1, 0, 0, 0, s, -c, 0, c, s}, {0, 0, 0}}},
      {"13th value 1", {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1}, false, {kIdentity, {1, 2, 3}}},
      {"13th value -1", {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, -1}, false, {kIdentity, {-1, -2, -3}}},
      {"13th value -1 after a rotation",
       {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1, -1},
       false,
       {{0, -1, 0, 1, 0, 0, 0, 0, 1}, {2, -1, -3}}},
  };
  // In the last case, a 13th value of −1 makes the translation −R·t: R·(1, 2, 3) is (−2, 1, 3)
  // with the transposed axes, so the expected translation is (2, −1, −3).
  for (const auto& c : cases) {
    std::expected<Affine, ReadError> got = from(c.values, c.degrees);
    // The streamed message is built only on failure, so error() is read only when got holds an
    // error.
    ASSERT_TRUE(got) << c.what << ": " << got.error().text();
    EXPECT_EQ(got->rotation, c.map.rotation) << c.what;
    EXPECT_EQ(got->translation, c.map.translation) << c.what;
  }
}

TEST(AffineFromValues, CompletedAndOrthonormalised) {
  // 45 degrees is not a multiple of 90: the library cosine is used.
  std::expected<Affine, ReadError> turn = from({0, 0, 0, 45, 45, 90, 135, 45, 90, 90, 90, 0}, true);
  ASSERT_TRUE(turn);
  // The axes are x' = (cos 45, cos 45, cos 90) and y' = (cos 135, cos 45, cos 90); as columns they
  // put cos 135 at rotation[1], row 0 column 1.
  EXPECT_NEAR(turn->rotation[0], 0.7071067811865476, 1e-15);
  EXPECT_NEAR(turn->rotation[1], -0.7071067811865476, 1e-15);
  expect_orthonormal(turn->rotation, "45 degrees");

  struct {
    std::string what;
    Values values;
  } cases[] = {
      {"x' along y", {0, 0, 0, 0, 2, 0}},
      {"x' along z", {0, 0, 0, 0, 0, -3}},
      {"x' oblique", {0, 0, 0, 1, 2, 3}},
      {"two axes", {0, 0, 0, 1, 0.1, 0, 0, 1, 0}},
      {"three skewed axes", {0, 0, 0, 1, 0.01, 0, 0.02, 1, 0, 0, 0.03, 1}},
  };
  for (const auto& c : cases) {
    std::expected<Affine, ReadError> got = from(c.values);
    ASSERT_TRUE(got) << c.what << ": " << got.error().text();
    expect_orthonormal(got->rotation, c.what);
  }
  // A single given axis stays the first column.
  std::expected<Affine, ReadError> y = from({0, 0, 0, 0, 2, 0});
  // Column 0 of the row-major matrix is entries 0, 3 and 6; the given (0, 2, 0) comes back scaled
  // to unit length.
  EXPECT_EQ((std::array{y->rotation[0], y->rotation[3], y->rotation[6]}),
            (std::array{0.0, 1.0, 0.0}));
}

// The value count is checked before finiteness, as {inf, 1, 2, 3} reports its count, and the count
// leaves out trailing jumps, so {1, 2, 3, 4, J, J, J} reports 4.
TEST(AffineFromValues, Errors) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    Values values;
    std::string message;
  } cases[] = {
      {{1, 2, 3, 4},
       "a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)"},
      {{1, 2, 3, 4, J, J, J},
       "a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)"},
      {Values(14, 1.0),
       "a transform has 14 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR "
       "card)"},
      {{inf, 1, 2, 3},
       "a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 "
       "on a TR card)"},
      {{1, inf}, "transform value inf is not finite"},
      {{-inf}, "transform value -inf is not finite"},
      {{0, 0, std::numeric_limits<double>::quiet_NaN()}, "transform value NaN is not finite"},
      {{0, 0, 0, 0, 0, 0}, "the transform's x' axis is zero"},
      {{0, 0, 0, 1e-13, 0, 0}, "the transform's x' axis is zero"},
      {{0, 0, 0, 1e300, 1e300, 0}, "the transform's x' axis is zero"},  // length not finite
      {{0, 0, 0, 1, 0, 0, 1, 0, 0}, "the transform's rotation is degenerate"},
      {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, "the transform's rotation is degenerate"},
      {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "the transform's rotation is degenerate"},
      {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2},
       "the last transform value is 2; it must be 1 or -1"},
      {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5},
       "the last transform value is 0.5; it must be 1 or -1"},
      // The rotation is checked before the 13th value.
      {{0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 2}, "the transform's rotation is degenerate"},
  };
  for (const auto& c : cases) {
    std::expected<Affine, ReadError> got = from(c.values);
    ASSERT_FALSE(got) << c.message;
    EXPECT_EQ(got.error(), (Said{c.message, 0, 0}));
  }
}

// a.then(b) applies a first, then b: for shift.then(quarter) the origin becomes (1, 0, 0), then
// R·(1, 0, 0) + (0, 0, 5) = (0, 1, 5). The other order gives R·0 + (0, 0, 5) + (1, 0, 0) = (1, 0,
// 5), and quarter twice gives translation R·(0, 0, 5) + (0, 0, 5) = (0, 0, 10).
TEST(AffineThen, SelfFirstThenOuter) {
  Affine shift{kIdentity, {1, 0, 0}};
  Affine quarter{{0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 5}};
  Affine both = shift.then(quarter);
  EXPECT_EQ(both.rotation, quarter.rotation);
  EXPECT_EQ(both.translation,
            (std::array<double, 3>{0, 1, 5}));  // the origin goes to R·(1, 0, 0) + t
  Affine back = quarter.then(shift);
  EXPECT_EQ(back.translation, (std::array<double, 3>{1, 0, 5}));
  Affine twice = quarter.then(quarter);
  EXPECT_EQ(twice.rotation, (Rotation{-1, 0, 0, 0, -1, 0, 0, 0, 1}));
  EXPECT_EQ(twice.translation, (std::array<double, 3>{0, 0, 10}));
}

using Point = std::array<double, 3>;

TEST(AffineApply, SumsEachRowLeftToRight) {
  // Row 0 cancels only when its first two products are added first.
  Affine map{{1, 1, 1, 0, 1, 0, 0, 0, 1}, {0, 10, 20}};
  Point p = {1e16, -1e16, 1};
  // Left to right, 1e16 + (−1e16) is 0 and adding 1 gives 1; adding −1e16 + 1 first would round
  // the 1 away and give 0.
  EXPECT_EQ(map.rotate(p), (Point{1, -1e16, 1}));
  EXPECT_EQ(map.apply(p), (Point{1, -1e16 + 10, 21}));
  // Column 0 of R, summed top down, against p − t.
  Affine back{{1, 0, 0, 1, 1, 0, 1, 0, 1}, {0, 0, 0}};
  // apply_inverse computes Rᵀ·(p − t): column 0 of back is (1, 1, 1), so row 0 is again 1e16 −
  // 1e16 + 1 = 1.
  EXPECT_EQ(back.apply_inverse(p), (Point{1, -1e16, 1}));
}

TEST(AffineInverse, UndoesTheMap) {
  Affine quarter{{0, -1, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}};
  Affine inverse = quarter.inverse();
  // The inverse is Rᵀ with translation −Rᵀ·t: Rᵀ·(1, 2, 3) is (2, −1, 3), negated to (−2, 1, −3);
  // with entries of 0 and ±1 the round trips below are exact.
  EXPECT_EQ(inverse.rotation, (Rotation{0, 1, 0, -1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(inverse.translation, (Point{-2, 1, -3}));
  const Point p = {4, -5, 6};
  EXPECT_EQ(inverse.apply(quarter.apply(p)), p);
  EXPECT_EQ(quarter.apply_inverse(quarter.apply(p)), p);

  // Nine values give the translation and two axes, so z' is completed; 30 and 60 degrees are not
  // multiples of 90, hence the 1e-12 tolerance.
  std::expected<Affine, ReadError> tilted = from({1, 2, 3, 30, 60, 90, 120, 30, 90}, true);
  ASSERT_TRUE(tilted);
  Point there = tilted->apply(p);
  for (const Point& back : {tilted->apply_inverse(there), tilted->inverse().apply(there)})
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(back[i], p[i], 1e-12) << i;
}

// The cases show true only for a negative determinant: swapping two axes gives −1, two sign flips
// give +1, and a zero matrix or one holding NaN gives false.
TEST(AffineIsReflection, SignOfTheDeterminant) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    Rotation rotation;
    bool reflection;
  } cases[] = {
      {kIdentity, false},
      {{-1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
      {{0, 1, 0, 1, 0, 0, 0, 0, 1}, true},
      {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, false},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {{nan, 0, 0, 0, 1, 0, 0, 0, 1}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ((Affine{c.rotation, {0, 0, 0}}.is_reflection()), c.reflection) << c.rotation[0];
}

}  // namespace
}  // namespace quarvel
