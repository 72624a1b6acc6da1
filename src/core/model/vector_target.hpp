#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

// A data card that holds one entry per cell (or per surface) by position.
namespace quarvel::vectors {

// One such card: a horizontal card with the token of its first value, or a card of a
// vertical-format table (`header` for the one holding the `#` line).
struct Target {
  struct Horizontal {
    uint32_t slot = 0;
    size_t first_value = 0;
    friend bool operator==(const Horizontal&, const Horizontal&) = default;
  };
  struct Vertical {
    uint32_t slot = 0;
    bool header = false;
    friend bool operator==(const Vertical&, const Vertical&) = default;
  };
  std::variant<Horizontal, Vertical> form;
  friend bool operator==(const Target&, const Target&) = default;
};

}  // namespace quarvel::vectors
