#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "edit/edit_error.hpp"

namespace quarvel::test {

// An edit's refusal as a test states it: by the text it shows.
struct Refused {
  std::string text;
};

inline Refused invalid(std::string text) {
  return {std::move(text)};
}

}  // namespace quarvel::test

namespace quarvel {

inline bool operator==(const EditError& e, const test::Refused& r) {
  return e.text() == r.text;
}

// Failures show the error's text.
inline void PrintTo(const EditError& e, std::ostream* os) {
  *os << "EditError(" << static_cast<int>(e.code) << ", \"" << e.text() << "\")";
}

namespace test {
inline void PrintTo(const Refused& r, std::ostream* os) {
  *os << "Refused(\"" << r.text << "\")";
}
}  // namespace test

}  // namespace quarvel
