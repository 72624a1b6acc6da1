#pragma once

#include <ostream>
#include <string>

#include "core/model/diagnostic.hpp"
#include "core/text/ascii.hpp"

namespace quarvel {

// A reader error as a test states it: the text it shows and its byte span.
struct Said {
  std::string text;
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const Said&, const Said&) = default;
};

inline Said said(const ReadError& e) {
  return {e.text(), e.start, e.end};
}

inline bool operator==(const ReadError& e, const Said& s) {
  return said(e) == s;
}

// The card text an error covers, without the white space around it.
inline std::string covered(const Card& card, const ReadError& e) {
  return std::string(ascii::trim(card.text().substr(e.start, e.end - e.start)));
}

// Lets failing expectations show a reader error as its text and span.
inline void PrintTo(const Said& s, std::ostream* os) {
  *os << '"' << s.text << "\" [" << s.start << ", " << s.end << ")";
}
inline void PrintTo(const ReadError& e, std::ostream* os) {
  PrintTo(said(e), os);
}

}  // namespace quarvel
