#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/readers/cell.hpp"
#include "core/readers/values.hpp"
#include "python/py/to.hpp"

namespace quarvel {

// A keyword entry copied out of its card: a KeywordEntry views the card's text, which the
// next edit changes. Its values are expanded once, here; a failure is kept.
struct KeywordEntryValue {
  std::string keyword;  // as the caller gave it
  std::string name;     // as written on the card
  std::vector<std::string> words;
  std::string text;
  std::expected<Expanded, ReadError> values;

  // `keyword` is the element of the caller's list that the entry matched.
  static KeywordEntryValue of(const KeywordEntry& entry, std::string keyword);
};

}  // namespace quarvel

namespace quarvel::py {

// New GeometryTerm, CellParam and KeywordEntry objects, each holding its value.
template <>
struct To<GeometryTerm> {
  static Ref convert(GeometryTerm term);
};
template <>
struct To<CellParam> {
  static Ref convert(CellParam param);
};
template <>
struct To<KeywordEntryValue> {
  static Ref convert(KeywordEntryValue entry);
};

}  // namespace quarvel::py
