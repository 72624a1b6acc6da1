#pragma once

#include <ostream>

#include "core/model/diagnostic.hpp"

namespace quarvel {

// Lets failing expectations show a reader error as its message and span.
inline void PrintTo(const ReadError& e, std::ostream* os) {
  *os << '"' << e.message << "\" [" << e.start << ", " << e.end << ")";
}

}  // namespace quarvel
