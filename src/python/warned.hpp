#pragma once

// An edit's result with the UserWarnings it owes the caller. They go out once the model is
// released: a filter may turn one into an exception, and the edit then stays done.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/model.hpp"
#include "python/py/to.hpp"

namespace quarvel {

template <class T = void>
struct Warned {
  T value;
  std::vector<std::string> warnings;
};

template <>
struct Warned<void> {
  std::vector<std::string> warnings;
};

// The warning owed when the card in `slot` took an id that another card of its kind holds in
// the index: "{the new|the} {kind} reuses id {id}, which another {kind} card already has:
// lookups by {id} keep finding that card". None when the card holds its id's entry or has no id.
std::optional<std::string> reused_id(const Model& m, uint32_t slot, bool added);

// The names joined by ", ", as a warning lists them.
std::string listed(const std::vector<std::string>& names);

namespace py {

void warn(const std::vector<std::string>& warnings);

template <class T>
struct To<Warned<T>> {
  static Ref convert(Warned<T> result) {
    warn(result.warnings);
    if constexpr (std::is_void_v<T>) {
      return Ref::borrow(Py_None);
    } else {
      return to_python(std::move(result.value));
    }
  }
};

}  // namespace py
}  // namespace quarvel
