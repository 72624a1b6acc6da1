#include <gtest/gtest.h>

#include <string>

#include "syntax/lex.hpp"
#include "syntax/lines.hpp"

namespace quarvel {
namespace {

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
