#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/model/diagnostic.hpp"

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

// A reader's failure over the bytes of card tokens [first, last).
inline ReadError error_over(const Card& card, size_t first, size_t last, ErrorCode code,
                            ErrorArgs args = {}) {
  Span s = token_span(card, first, last);
  return ReadError{{code, std::move(args)}, s.start, s.end};
}

inline std::unexpected<ReadError> token_error(const Card& card, size_t first, size_t last,
                                              ErrorCode code, ErrorArgs args = {}) {
  return std::unexpected(error_over(card, first, last, code, std::move(args)));
}

}  // namespace quarvel
