#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/diagnostic.hpp"

namespace quarvel {

// Card text quoted in a message stands in backticks.
inline std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '`';
  out += text;
  out += '`';
  return out;
}

// A reader error over the bytes of card tokens [first, last).
inline ReadError error_over(const Card& card, size_t first, size_t last, std::string message) {
  Span s = token_span(card, first, last);
  return {std::move(message), s.start, s.end};
}

// A cell parameter reader's error: its span is the token range [first, last), not bytes, and
// the card view or check that called the reader turns it into bytes.
inline std::unexpected<ReadError> token_error(size_t first, size_t last, std::string message) {
  return std::unexpected(ReadError{std::move(message), first, last});
}

}  // namespace quarvel
