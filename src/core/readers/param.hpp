#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "syntax/card.hpp"

namespace quarvel {

// A transform written on a cell: the number of a TR card, or inline values in parentheses
// (rotation entries in degrees when `degrees`).
struct TransformSpec {
  struct Number {
    int64_t id = 0;
    friend bool operator==(const Number&, const Number&) = default;
  };
  struct Inline {
    std::vector<double> values;
    bool degrees = false;
    friend bool operator==(const Inline&, const Inline&) = default;
  };

  std::variant<Number, Inline> form;

  // `5` for a number; `(1 0.5 100)` for inline values, in the shortest decimals that read
  // back, never with an exponent. The degrees flag is the caller's `*`.
  std::string text() const;
  friend bool operator==(const TransformSpec&, const TransformSpec&) = default;
};

namespace param {

// The cell parameter readers take the token range [start, end) of a parameter's value (`end`
// may lie past the card's tokens).

// The index of the one non-trivia token of the range. `name` is used in messages only.
std::expected<size_t, ReadError> scalar(const Card& card, std::string_view name, size_t start,
                                        size_t end);
std::expected<double, ReadError> read_float(const Card& card, std::string_view name, size_t start,
                                            size_t end);
std::expected<int64_t, ReadError> read_int(const Card& card, std::string_view name, size_t start,
                                           size_t end);

// Whether a designator list such as `n,p` names the particle: a piece between commas, blanks
// around it and letter case ignored, equals it (`np` does not name `n`).
bool names_particle(std::string_view list, std::string_view particle);

// A TRCL value: a TR number, or one group in parentheses.
std::expected<TransformSpec, ReadError> read_trcl(const Card& card, size_t start, size_t end,
                                                  bool degrees);

// A transform group and how many entries of `list` it used.
struct Group {
  TransformSpec spec;
  size_t used = 0;
};

// The group that `list` (non-trivia token indices, the first a `(`) begins with.
std::expected<Group, ReadError> paren_group(const Card& card, std::span<const uint32_t> list,
                                            bool degrees);

// The tokens between a `(` at `open` and a `)` just before `close_end`: one TR number, or
// the inline values.
std::expected<TransformSpec, ReadError> transform_group(const Card& card,
                                                        std::span<const uint32_t> inner,
                                                        size_t open, size_t close_end,
                                                        bool degrees);

}  // namespace param

}  // namespace quarvel
