#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "core/model/diagnostic.hpp"

namespace quarvel {

// A rotation and a translation: a point p of the primed system is at R·p + t in the main
// system. R is row-major; R[i][j] is the cosine between main axis i and primed axis j.
struct Affine {
  std::array<double, 9> rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 3> translation = {0, 0, 0};

  // The map of MCNP transform values: translation, then up to nine rotation entries
  // (xx' yx' zx' xy' ...; angles in degrees when `degrees`), then the 13th value. Empty
  // entries (jumped) take the identity's value. The values carry no place in a card, so an
  // error's span is empty; a reader over a card gives it one.
  static std::expected<Affine, ReadError> from_values(std::span<const std::optional<double>> values,
                                                      bool degrees);

  // This map first, then `outer`.
  Affine then(const Affine& outer) const;

  // R·p + t, each component summed left to right.
  std::array<double, 3> apply(const std::array<double, 3>& point) const;
  // R·v, without the translation.
  std::array<double, 3> rotate(const std::array<double, 3>& vector) const;
  // Rᵀ·(p − t): R is orthonormal, so its transpose inverts it.
  std::array<double, 3> apply_inverse(const std::array<double, 3>& point) const;
  // (Rᵀ, −Rᵀ·t).
  Affine inverse() const;
  // Whether R's determinant is below 0 (a NaN one is not).
  bool is_reflection() const;

  friend bool operator==(const Affine&, const Affine&) = default;
};

namespace affine {

// Whether a transform may have c values: up to 3, or the complete lengths 6, 9, 12, 13.
bool accepts_count(size_t c);

// The rotation (row-major) whose primed axes are the three given rows, made orthonormal; the
// error's span is empty.
std::expected<std::array<double, 9>, ReadError> orthonormalize(const std::array<double, 9>& axes);

}  // namespace affine

}  // namespace quarvel
