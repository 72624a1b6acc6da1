#include <gtest/gtest.h>

#include <string>

#include "core/utf8.hpp"

namespace quarvel {
namespace {

TEST(Utf8, WellFormedTextOnly) {
  struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii, longer than one eight-byte word", true},
      {"\xC3\xA9t\xC3\xA9", true},             // é
      {"\xE2\x82\xAC", true},                  // €
      {"\xF0\x9F\x98\x80", true},              // U+1F600
      {"\xF4\x8F\xBF\xBF", true},              // U+10FFFF
      {"\xED\x9F\xBF", true},                  // U+D7FF, just below the surrogates
      {std::string("nul\0inside", 10), true},  // NUL is a character
      {"\x80", false},                         // a continuation byte alone
      {"abcdefgh\xC3", false},                 // cut short after a whole ASCII word
      {"\xC0\x80", false},                     // overlong NUL
      {"\xC1\xBF", false},                     // overlong
      {"\xE0\x9F\xBF", false},                 // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", false},             // overlong four-byte form
      {"\xED\xA0\x80", false},                 // a surrogate
      {"\xF4\x90\x80\x80", false},             // above U+10FFFF
      {"\xF5\x80\x80\x80", false},             // no such lead byte
      {"\xE2\x82", false},                     // cut short
      {"\xE2\x28\xA1", false},                 // a bad continuation
      {"0123456789abcdef\xFF"
       "0123456789",
       false},  // past the ASCII fast path
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8::valid(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace quarvel
