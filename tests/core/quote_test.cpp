/*
 * Checks quoted_form, which wraps UTF-8 text in double quotes and escapes whatever would not show
 * as itself; input that is not valid UTF-8 makes it throw std::invalid_argument.
 */
#include "core/text/quote.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quarvel {
namespace {

struct Case {
  std::string text;
  std::string quoted;
};

TEST(Quoted, EscapesWhatWouldNotShowAsItself) {
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"it's", R"("it's")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x1b[0m", R"("\u{1b}[0m")"},
      {"\x7f", R"("\u{7f}")"},
      {"\x1f ~\u00a1", "\"\\u{1f} ~\u00a1\""},  // both sides of range ends
      {"\u00a0", R"("\u{a0}")"},                // no-break space: a space separator
      {"\u3000", R"("\u{3000}")"},              // ideographic space
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},
      {"\u200b\u00ad", R"("\u{200b}\u{ad}")"},  // format characters
      {"e\u0301", R"("e\u{301}")"},             // a combining mark is a grapheme extender
      {"\u200d", R"("\u{200d}")"},
      {"\ue000", R"("\u{e000}")"},  // private use
      {"\U000F0000", R"("\u{f0000}")"},
      {"\u0378", R"("\u{378}")"},  // unassigned
      {"\U0010FFFF", R"("\u{10ffff}")"},
      {"\uFFFE", R"("\u{fffe}")"},
      {"\u00e9\u4e2d\U0001F600", "\"\u00e9\u4e2d\U0001F600\""},
      {"\u00e9t\u00e9 \u2014 \u20ac", "\"\u00e9t\u00e9 \u2014 \u20ac\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quoted_form(c.text), c.quoted) << c.quoted;
}

TEST(Quoted, RefusesTextThatIsNotUtf8) {
  const std::string bad[] = {
      "\xff", "a\x80", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82",
  };
  // Each bad sequence is refused outright with an exception rather than replaced or passed
  // through.
  for (const std::string& text : bad)
    EXPECT_THROW(quoted_form(text), std::invalid_argument) << text;
}

}  // namespace
}  // namespace quarvel
