#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/lex.hpp"
#include "syntax/lines.hpp"

namespace quarvel {
namespace {

// The texts and kinds ("N W : = * # ( ) < C & ?", one letter per token) of a card's tokens.
std::vector<std::string> texts(std::string_view text, CardKind kind) {
  std::vector<std::string> out;
  for (const Token& t : lex::lex(text, kind))
    out.emplace_back(text.substr(t.start, t.len()));
  return out;
}

std::string kinds(std::string_view text, CardKind kind) {
  static constexpr char kLetters[] = "NW:=*#()<C&?";
  std::string out;
  for (const Token& t : lex::lex(text, kind))
    out += kLetters[static_cast<int>(t.kind)];
  return out;
}

// MCNP6 names particles with symbols too: where a designator stands, a run of them is one word.
TEST(Lex, ParticleDesignators) {
  struct {
    std::string text;
    CardKind kind;
    std::vector<std::string> tokens;
    std::string kinds;
  } cases[] = {
      // After the `:` that follows a keyword.
      {"phys:/ 100", CardKind::Data, {"phys", ":", "/", "100"}, "W:WN"},
      {"f4:n,# 1", CardKind::Data, {"f4", ":", "n,#", "1"}, "W:WN"},
      {"*f8:#,* 1", CardKind::Data, {"*", "f8", ":", "#,*", "1"}, "*W:WN"},
      {"+f6:/ 1", CardKind::Data, {"+f6", ":", "/", "1"}, "N:WN"},
      {"1 0 -1 imp:+=1 imp:<,>=2",
       CardKind::Cell,
       {"1", "0", "-1", "imp", ":", "+", "=", "1", "imp", ":", "<,>", "=", "2"},
       "NNNW:W=NW:W=N"},
      {"# imp:n imp:| u\n",
       CardKind::Data,
       {"#", "imp", ":", "n", "imp", ":", "|", "u"},
       "#W:WW:WW"},
      // In the lists of MODE and of SI with option L, on any line of the card.
      {"mode n h / |", CardKind::Data, {"mode", "n", "h", "/", "|"}, "WWWWW"},
      {"MODE n #\n     * ! $ c", CardKind::Data, {"MODE", "n", "#", "*", "!", "$ c"}, "WWWWWC"},
      {"si3 L n -sf / 1001", CardKind::Data, {"si3", "L", "n", "-sf", "/", "1001"}, "WWWWWN"},
      // Elsewhere the bytes keep their meaning, and a word with a digit is no designator.
      {"si3 1 / #", CardKind::Data, {"si3", "1", "/", "#"}, "WN?#"},
      {"nps /", CardKind::Data, {"nps", "/"}, "W?"},
      {"si1 L 5<4 (2 < 3)",
       CardKind::Data,
       {"si1", "L", "5", "<", "4", "(", "2", "<", "3", ")"},
       "WWN<N(N<N)"},
      {"1 0 -1:#2 imp:n 1",
       CardKind::Cell,
       {"1", "0", "-1", ":", "#", "2", "imp", ":", "n", "1"},
       "NNN:#NW:WN"},
      {"imp:5=1 imp: / x:#3",
       CardKind::Cell,
       {"imp", ":", "5", "=", "1", "imp", ":", "/", "x", ":", "#", "3"},
       "W:N=NW:?W:#N"},
      {"1 so 1 x:/", CardKind::Surface, {"1", "so", "1", "x", ":", "/"}, "NWNW:?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(c.text, c.kind), c.tokens) << c.text;
    EXPECT_EQ(kinds(c.text, c.kind), c.kinds) << c.text;
  }
}

// The block classifier must agree with the byte table the lexer falls back to: every byte value
// in every lane, beside neighbours of every class.
TEST(Lex, BlockBitsAgreeWithTheByteTable) {
  const std::string neighbours = "a1 \n\r\t$&(=9Z\x80\xFF#-";
  for (size_t lane = 0; lane < 16; ++lane)
    for (int byte = 0; byte < 256; ++byte) {
      char window[16];
      for (size_t i = 0; i < 16; ++i)
        window[i] = neighbours[(i + lane + static_cast<size_t>(byte)) % neighbours.size()];
      window[lane] = static_cast<char>(byte);
      lex::detail::Block fast = lex::detail::classify16(window);
      lex::detail::Block bytes = lex::detail::classify16_bytes(window);
      EXPECT_EQ(fast.delim, bytes.delim) << lane << " " << byte;
      EXPECT_EQ(fast.skip, bytes.skip) << lane << " " << byte;
      EXPECT_EQ(fast.lf, bytes.lf) << lane << " " << byte;
      EXPECT_EQ(fast.digit, bytes.digit) << lane << " " << byte;
    }
}

TEST(Lines, CommentLines) {
  struct {
    std::string line;
    bool comment;
  } cases[] = {
      {"c", true},       {"C", true},         {"c x", true},    {"c\tx", true},
      {"    c x", true}, {"     c x", false}, {"\tc x", false}, {"cx", false},
      {"cell 1", false}, {"c\r\n", true},     {"c\n", true},    {"", false},
      {"   \t", false},  {" \t c", false},    {"   C", true},   {"1 c", false},
      {"c\r", true},     {"cc\r\n", false},   {"  \tc", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines::is_comment_line(c.line), c.comment) << c.line;
    // The lexer hands it the rest of the card: what follows the line changes nothing.
    std::string on = c.line.ends_with('\n') ? c.line + "x\n" : c.line;
    EXPECT_EQ(lines::is_comment_line(on), c.comment) << c.line;
  }
}

TEST(Lines, Shapes) {
  using lines::Shape;
  struct {
    std::string line;
    Shape shape;
  } cases[] = {
      {"", Shape::Blank},
      {" \t\r\n", Shape::Blank},
      {" \r \n", Shape::Opening},
      {"    c x\n", Shape::Comment},
      {"     c x", Shape::Indented},
      {"\tc", Shape::Indented},
      {"c\r\n", Shape::Comment},
      {"C", Shape::Comment},
      {"cc\n", Shape::Opening},
      {"    1 0", Shape::Opening},
      {"     1", Shape::Indented},
      {" \t 1", Shape::Indented},
      {"\xEF\xBB\xBF\n", Shape::Opening},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lines::shape(c.line), c.shape) << c.line;
}

TEST(Lines, BlankContinuationAndColumns) {
  EXPECT_TRUE(lines::is_blank("\r\n"));
  EXPECT_TRUE(lines::is_blank(" \t \n"));
  EXPECT_TRUE(lines::is_blank(""));
  EXPECT_FALSE(lines::is_blank("\xEF\xBB\xBF\n"));
  EXPECT_FALSE(lines::is_blank(" \r \n"));  // only a CR right before the LF is dropped

  EXPECT_TRUE(lines::ends_with_continuation("1 0 -1 &\n"));
  EXPECT_TRUE(lines::ends_with_continuation("1 0 -1&  \t\r\n"));
  EXPECT_TRUE(lines::ends_with_continuation("1 & $ note\n"));
  EXPECT_FALSE(lines::ends_with_continuation("1 0 -1 $ note &\n"));
  EXPECT_FALSE(lines::ends_with_continuation("&x\n"));
  EXPECT_FALSE(lines::ends_with_continuation("   \n"));

  struct {
    std::string line;
    size_t column;
  } columns[] = {{"x", 1},          {"    x", 5},        {"     x", 6}, {"\tx", 9},
                 {"       \tx", 9}, {"        \tx", 17}, {" \t x", 10}, {"\t\tx", 17}};
  for (const auto& c : columns)
    EXPECT_EQ(lines::indent(c.line).column, c.column) << c.line;
}

}  // namespace
}  // namespace quarvel
