#pragma once

#include <expected>
#include <stdexcept>
#include <utility>

namespace quarvel {

// The error of a failed result handed on as the caller's own failure:
// `if (!r) return propagate(r);`. A result that holds a value is a broken precondition.
template <class T, class E>
std::unexpected<E> propagate(std::expected<T, E>& failed) {
  if (failed) throw std::logic_error("propagate of a result that did not fail");
  return std::unexpected(std::move(failed.error()));
}

}  // namespace quarvel
