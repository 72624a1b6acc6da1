#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "syntax/card.hpp"

namespace quarvel {

enum class Severity : uint8_t { Error = 0, Warning = 1 };

// "error" for Error, "warning" for anything else.
std::string_view severity_word(Severity s);

// One problem found in a deck, with a byte span: in the whole deck for a model's diagnostics,
// in the card's own text for a card's.
struct Diagnostic {
  std::string message;
  std::optional<uint32_t> card;
  size_t start = 0;
  size_t end = 0;
  Severity severity = Severity::Warning;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// Why a typed reader could not read a value; the span is in bytes of the card's text.
struct ReadError {
  std::string message;
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

// A problem stated over the half-open token range [first, last) of a card.
struct TokenProblem {
  size_t first;
  size_t last;
  std::string message;
  friend bool operator==(const TokenProblem&, const TokenProblem&) = default;
};

struct Span {
  size_t start;
  size_t end;
  friend bool operator==(const Span&, const Span&) = default;
};

// The byte span of the token range [first, last): from the start of `first` to the end of the
// last token inside the card; empty at the start of `first`, or at the end of the text when
// `first` is past the tokens.
Span token_span(const Card& card, size_t first, size_t last);

}  // namespace quarvel
