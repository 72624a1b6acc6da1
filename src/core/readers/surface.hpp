#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "syntax/card.hpp"

namespace quarvel {

// Where the parts of a surface card `[*|+]j [n] A list` stand, as token indices.
struct SurfaceLayout {
  std::optional<int64_t> id{};         // a Number token reading as an integer >= 1
  std::optional<size_t> id_token{};    // whatever stands in the number's place
  std::optional<size_t> star_token{};  // the `*` before the number
  std::optional<int64_t> transform{};  // when its token reads as an integer
  std::optional<size_t> transform_token{};
  std::optional<size_t> mnemonic_token{};
  size_t coeff_start = 0;    // the token count when no coefficient follows
  bool reflective = false;   // `*j`
  bool white = false;        // `+j`
  bool well_formed = false;  // an id, and at least one token after the mnemonic
  friend bool operator==(const SurfaceLayout&, const SurfaceLayout&) = default;
};

namespace surface {

// Never fails: whatever cannot be placed stays absent.
SurfaceLayout layout(const Card& card);

// A number in the transform place names a transform when it is 0 or above; a negative one
// names the surface this one is periodic with, by its magnitude.
std::optional<int64_t> transform_of(const SurfaceLayout& layout);
std::optional<int64_t> periodic_with(const SurfaceLayout& layout);

// The real tokens from `start` on, when every one is a number as written (no shortcut).
std::optional<std::vector<uint32_t>> coeff_tokens(const Card& card, size_t start);

// The coefficients from `start` on, shortcuts expanded and jumped entries read as 0.
std::expected<std::vector<double>, ReadError> coeffs(const Card& card, size_t start);

// An unreadable coefficient list, or a count the mnemonic does not take. Allocates nothing
// unless there is a problem to tell.
std::optional<ReadError> coeff_problem(const Card& card, const SurfaceLayout& layout);

// "PX takes 1 coefficient, not 2" when the mnemonic has a known arity that refuses `count`.
std::optional<Fault> arity_problem(std::string_view mnemonic, uint64_t count);

}  // namespace surface

}  // namespace quarvel
