#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/line_limit.hpp"
#include "edit/wrap.hpp"

namespace quarvel {
namespace {

// The text with every `@` piece replaced by its words, wrapped.
std::string put(std::string_view text, const std::vector<std::string>& words, size_t group) {
  std::vector<edit::Written> pieces;
  for (size_t at = text.find('@'), k = 0; at != text.npos; at = text.find('@', at + 1), ++k)
    pieces.push_back({at, at + 1, words[k], group});
  std::string out(text.substr(0, pieces.front().start));
  out += edit::wrapped(text, pieces, "\n");
  out += text.substr(pieces.back().end);
  return out;
}

std::string repeat(std::string_view word, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += (i ? " " : "") + std::string(word);
  return out;
}

TEST(Wrap, WordsPastColumnEightyGoOntoContinuationLines) {
  const std::string ten = repeat("1234567", 10);  // 79 columns
  struct Case {
    std::string text;
    std::vector<std::string> words;
    size_t group;
    std::string out;
  } cases[] = {
      // Fits: written as it is.
      {"f4 1 @ 5 $ c\n", {"2 3 4"}, 1, "f4 1 2 3 4 5 $ c\n"},
      // The word that would pass column 80 starts a line of five blanks.
      {"f4 @\n", {ten}, 1, "f4 " + repeat("1234567", 9) + "\n     1234567\n"},
      // What followed on the line stays after the last word, and moves along with it.
      {"f4 @ 9 $ end\n", {ten}, 1, "f4 " + repeat("1234567", 9) + "\n     1234567 9 $ end\n"},
      {"f4 @ 9 $ end\nc next\n", {"1 2"}, 1, "f4 1 2 9 $ end\nc next\n"},
      // A line already past column 80 breaks before the first word when a blank precedes it.
      {ten + " 12 @ 3\n", {"1 2"}, 1, ten + " 12 \n     1 2 3\n"},
      {ten + " 12@ 3\n", {"1 2"}, 1, ten + " 121\n     2 3\n"},
      // Groups stay together; a blank the words start or end with may give way to the break.
      {repeat("1234567", 9) + " 12@\n",
       {" 1001 1"},
       2,
       repeat("1234567", 9) + " 12\n     1001 1\n"},
      {repeat("1234567", 9) + " 1@nlib=80c\n",
       {"1001 1 "},
       2,
       repeat("1234567", 9) + " 11001 1\n     nlib=80c\n"},
      // What follows and fits on no line with the last words starts a line of its own, its
      // blank kept.
      {"m1 1001 1@ refc " + repeat("1234567", 8) + "\n",
       {" 92235.80c 0.0072"},
       2,
       "m1 1001 1 92235.80c 0.0072\n      refc " + repeat("1234567", 8) + "\n"},
      // Even when it then passes column 80 by a column.
      {"m1 @refc " + repeat("1234567", 9) + "\n",
       {"1001 0.5 "},
       2,
       "m1 1001 0.5\n     refc " + repeat("1234567", 9) + "\n"},
      // A tab in what follows counts from the column it ends up at.
      {repeat("12345", 5) + " 1@ plib 0\thstep=" + repeat("1", 10) + "\n",
       {" 92235.70c 1e-7"},
       2,
       repeat("12345", 5) + " 1\n     92235.70c 1e-7 plib 0\thstep=" + repeat("1", 10) + "\n"},
      // A tab moves to the next multiple of eight columns.
      {"\t\t\t\t\t\t\t\t\t@\n",
       {"1 2 3 4 5 6 7 8 9"},
       1,
       "\t\t\t\t\t\t\t\t\t1 2 3 4\n     5 6 7 8 9\n"},
      // Two pieces on one line: the second starts where the first left off.
      {"f4 1 @ 50 @ 99\n",
       {repeat("12", 20), repeat("34", 20)},
       1,
       "f4 1 " + repeat("12", 20) + " 50 " + repeat("34", 4) + "\n     " + repeat("34", 16) +
           " 99\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = put(c.text, c.words, c.group);
    EXPECT_EQ(out, c.out);
  }
}

// A deck with CR LF line ends gets them on the lines the module breaks too.
TEST(Wrap, BreaksEndLinesAsTheDeckDoes) {
  std::string ten = repeat("1234567", 10);
  edit::Written piece{3, 4, ten};
  EXPECT_EQ(edit::wrapped("f4 @\r\n", {&piece, 1}, "\r\n"),
            repeat("1234567", 9) + "\r\n     1234567");
}

// `word` written `n` times, nothing between.
std::string times(std::string_view word, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += word;
  return out;
}

// The line laid within the limit of `width`, the columns it took before; none when it stays
// as it is. `geometry`: the bytes of a cell's geometry in it.
std::optional<std::string> laid(std::string_view content, size_t width, std::string_view eol = "\n",
                                Span geometry = {}) {
  line_limit::Lengthened line{0, width};
  std::vector<line_limit::Cut> cuts =
      line_limit::line_cuts(content, {&line, 1}, [&] { return geometry; });
  if (cuts.empty()) return std::nullopt;
  std::string out(content.substr(0, cuts.front().start));
  line_limit::append_cut(out, content, cuts, eol);
  out += content.substr(cuts.back().end);
  return out;
}

// A lengthened line breaks before a value, at the last blank that keeps it within its limit.
TEST(Wrap, BrokenLinesKeepWithinTheirLimit) {
  std::string nine = repeat("1234567", 9);  // 71 columns
  struct Case {
    std::string content;
    size_t width;
    std::optional<std::string> out;
  } cases[] = {
      {nine + " 12345678", 80, std::nullopt},
      {nine + " 123456789", 80, nine + "\n     123456789"},
      // Several breaks; the line a break starts takes the same limit.
      {repeat(nine, 3), 80,
       repeat("1234567", 10) + "\n     " + nine + "\n     " + repeat("1234567", 8)},
      // What follows on the line stays after the values: a `$` comment goes with the last
      // value, and no blank inside it or before it or before a `&` is a break.
      {nine + " 12 $ a b c", 80, nine + "\n     12 $ a b c"},
      {repeat("1234567", 10) + " &", 80, nine + "\n     1234567 &"},
      {"f4 $" + repeat("x", 90), 80, std::nullopt},
      // Without a blank to break at past the first five columns the line stays as it is.
      {"1 0 " + std::string(90, '1'), 80, std::nullopt},
      // A line past 80 keeps within 128; one past 128 within its own width, and the lines
      // its breaks start within 128.
      {nine + " " + repeat("1234567", 7), 100, std::nullopt},
      {nine + " " + repeat("1234567", 7) + " 12", 100,
       nine + " " + repeat("1234567", 7) + "\n     12"},
      {repeat("1234567", 20) + " 1", 159, repeat("1234567", 20) + "\n     1"},
      {repeat("1234567", 40), 200, repeat("1234567", 25) + "\n     " + repeat("1234567", 15)},
      // A tab moves to the next multiple of eight columns.
      {"\t" + nine + " 12", 80, "\t" + nine + "\n     12"},
      // A continuation line breaks after its own indent.
      {"     " + nine + " 1234", 80, "     " + nine + "\n     1234"},
      // The growth comes out of a run of blanks before a `$` comment, one blank kept, so that
      // the comment stays where it stood; a run too short for it, or of one blank, breaks.
      {"f2:p 1001" + std::string(44, ' ') + "$ " + std::string(27, 'x'), 79,
       "f2:p 1001" + std::string(41, ' ') + "$ " + std::string(27, 'x')},
      {"f2:p 1001" + std::string(69, ' ') + "$ " + std::string(50, 'x'), 122,
       "f2:p 1001" + std::string(61, ' ') + "$ " + std::string(50, 'x')},
      {nine + " 1001  $ xx", 77, nine + "\n     1001  $ xx"},
      {nine + " 1001 $ xxx", 77, nine + "\n     1001 $ xxx"},
      // A run that holds less than the growth but enough to bring the line within its limit
      // gives all but one blank.
      {nine + " 1001   $ x", 70, nine + " 1001 $ x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(laid(c.content, c.width), c.out);
  }
  EXPECT_EQ(laid(nine + " 123456789", 80, "\r\n"), nine + "\r\n     123456789");
}

// Inside a cell's geometry, terms written without blanks break between them: a line break
// stands for a blank. Elsewhere only blanks are breaks.
TEST(Wrap, GeometryWithoutBlanksBreaksBetweenTerms) {
  std::string nine = repeat("1234567", 9);  // 71 columns
  struct Case {
    std::string content;
    Span geometry;
    std::optional<std::string> out;
  } cases[] = {
      // After a `:`.
      {"1 0 " + times("(-1001:-1002)", 6) + ":-1003:-1004",
       {4, 94},
       "1 0 " + times("(-1001:-1002)", 5) + "(-1001:\n     -1002):-1003:-1004"},
      {"1 0 (-1001" + times(":-1001", 14) + ")",
       {4, 95},
       "1 0 (-1001" + times(":-1001", 11) + ":\n     -1001:-1001:-1001)"},
      // Before a `#`, and after a `)` but never between a `#` and what it takes.
      {"1 0 -1001" + times("#(-1001:-2)", 7),
       {4, 90},
       "1 0 -1001" + times("#(-1001:-2)", 6) + "\n     #(-1001:-2)"},
      {"1 0 " + times("(-1001:-2)", 7) + "-33333#9",
       {4, 82},
       "1 0 " + times("(-1001:-2)", 7) + "-33333\n     #9"},
      // A parameter breaks at its blank only, and outside a geometry nothing else is a break.
      {nine + " imp:n=123", {4, 71}, nine + "\n     imp:n=123"},
      {"f4 1" + times("(1:2)", 16), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(laid(c.content, 80, "\n", c.geometry), c.out);
  }
}

TEST(Wrap, LimitsFollowTheLineBeforeTheEdit) {
  std::pair<size_t, size_t> cases[] = {{0, 80}, {80, 80}, {81, 128}, {128, 128}, {129, 129}};
  for (auto [width, limit] : cases)
    EXPECT_EQ(line_limit::column_limit(width), limit) << width;
  // A tab, or a multi-byte character in the first eight bytes, past them or in the last few.
  std::pair<std::string_view, size_t> widths[] = {{"\tab\xc3\xa9", 11},
                                                  {"", 0},
                                                  {"1 0 -1 imp:n=1", 14},
                                                  {"\xc3\xa9 1 0 -1", 8},
                                                  {"1 0 -1 2 3 \xc3\xa9 4", 14},
                                                  {"1 0 -1 2 3 4 \xc3\xa9", 14},
                                                  {"1 0\t-1", 10}};
  for (auto [line, width] : widths)
    EXPECT_EQ(line_limit::columns(line), width) << line;
}

}  // namespace
}  // namespace quarvel
