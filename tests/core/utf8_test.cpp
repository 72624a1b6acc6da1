#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/text/utf8.hpp"
#include "syntax/pool.hpp"

namespace quarvel {
namespace {

TEST(Utf8, WellFormedTextOnly) {
  struct {
    std::string text;
    std::optional<size_t> bad;  // the offset of the first bad character
  } cases[] = {
      {"", std::nullopt},
      {"plain ascii, longer than one eight-byte word", std::nullopt},
      {"\xC3\xA9t\xC3\xA9", std::nullopt},             // é
      {"\xE2\x82\xAC", std::nullopt},                  // €
      {"\xF0\x9F\x98\x80", std::nullopt},              // U+1F600
      {"\xF4\x8F\xBF\xBF", std::nullopt},              // U+10FFFF
      {"\xED\x9F\xBF", std::nullopt},                  // U+D7FF, just below the surrogates
      {std::string("nul\0inside", 10), std::nullopt},  // NUL is a character
      {"\x80", 0},                                     // a continuation byte alone
      {"abcdefgh\xC3", 8},                             // cut short after a whole ASCII word
      {"\xC0\x80", 0},                                 // overlong NUL
      {"\xC1\xBF", 0},                                 // overlong
      {"\xE0\x9F\xBF", 0},                             // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", 0},                         // overlong four-byte form
      {"\xED\xA0\x80", 0},                             // a surrogate
      {"\xF4\x90\x80\x80", 0},                         // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},                         // no such lead byte
      {"\xE2\x82", 0},                                 // cut short
      {"\xE2\x28\xA1", 0},                             // a bad continuation
      {"0123456789abcdef\xFF"
       "0123456789",
       16},  // past the ASCII fast path
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::first_bad(c.text), c.bad) << testing::PrintToString(c.text);
    EXPECT_EQ(utf8::valid(c.text), !c.bad) << testing::PrintToString(c.text);
  }
}

// A large text is checked in pieces: four-byte characters across every piece boundary, at every
// alignment, stay valid, and a character cut or a run of four continuation bytes next to a
// boundary is still found.
TEST(Utf8, LargeTextCheckedInPieces) {
  const std::string smile = "\xF0\x9F\x98\x80";
  for (size_t shift = 0; shift < 4; ++shift) {
    std::string text(shift, 'a');
    while (text.size() < (size_t{9} << 17))
      text += smile;
    ASSERT_TRUE(utf8::valid(text)) << shift;
    size_t pieces = pool::pieces(text.size()), chunk = (text.size() + pieces - 1) / pieces;
    for (size_t k = 1; k < std::min<size_t>(pieces, 5); ++k)
      for (size_t at = k * chunk - 3; at <= k * chunk + 3; ++at)
        for (char bad : {'a', '\x80'}) {
          // A continuation byte for another one leaves a valid character; for a lead byte it
          // makes a run of four.
          if (bad == '\x80' && (at - shift) % 4 != 0) continue;
          char was = std::exchange(text[at], bad);
          // An ASCII byte for a lead byte strands the continuations after it; for a
          // continuation it cuts its character short.
          size_t into = (at - shift) % 4;
          size_t first = bad == '\x80' ? at : into == 0 ? at + 1 : at - into;
          EXPECT_EQ(utf8::first_bad(text), first) << shift << " " << at << " " << int(bad);
          text[at] = was;
        }
  }
  std::string stray(size_t{2} << 20, 'a');
  stray[0] = '\x80';  // before the first piece's first character
  EXPECT_EQ(utf8::first_bad(stray), 0u);
}

// Text read in pieces is checked up to the last whole character: a character cut short at the
// end waits for the next piece; anything else is left to the check.
TEST(Utf8, WholePrefixLeavesACharacterCutShort) {
  struct {
    std::string text;
    size_t whole;
  } cases[] = {
      {"", 0},
      {"ab", 2},
      {"a\xC3", 1},
      {"a\xC3\xA9", 3},
      {"a\xE2\x82", 1},
      {"a\xE2\x82\xAC", 4},
      {"a\xF0\x9F\x98", 1},
      {"a\xF0\x9F\x98\x80", 5},
      {"\xF0", 0},
      {"a\x80", 2},          // a stray continuation: the check refuses it
      {"a\x80\x80\x80", 4},  // more continuations than a character holds
      {"a\xFF", 1},          // no lead byte, but taken as one: the next check refuses it
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8::whole_prefix(c.text), c.whole) << c.text;
}

}  // namespace
}  // namespace quarvel
