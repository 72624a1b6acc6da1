#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/lex.hpp"
#include "syntax/lines.hpp"

namespace quarvel {
namespace {

// "N W : = * # ( ) < C & ?" for the token kinds, one letter per token.
std::string kinds(std::string_view text, CardKind kind) {
  static constexpr char kLetters[] = "NW:=*#()<C&?";
  std::string out;
  for (const Token& t : lex::lex(text, kind))
    out += kLetters[static_cast<int>(t.kind)];
  return out;
}

std::vector<std::string> texts(std::string_view text, CardKind kind) {
  std::vector<std::string> out;
  for (const Token& t : lex::lex(text, kind))
    out.emplace_back(text.substr(t.start, t.len()));
  return out;
}

struct LexCase {
  std::string text;
  CardKind kind;
  std::string kinds;
};

TEST(Lex, TokenKinds) {
  const LexCase cases[] = {
      {"5 1 -0.5 -1 2 imp:n=1 $ fuel\n", CardKind::Cell, "NNNNNW:W=NC"},
      {"-1:2", CardKind::Cell, "N:N"},
      {"+ -", CardKind::Cell, "??"},
      {".5 -.5e-3 1.5-3 -u1", CardKind::Cell, "NNNN"},
      {"#(1 -2)", CardKind::Cell, "#(NN)"},
      {"1 < 2[0 0 1]", CardKind::Cell, "N<NNN"},
      {"[x", CardKind::Cell, "?"},
      {"a&b", CardKind::Cell, "W&W"},
      {"1 2 &", CardKind::Cell, "NN&"},
      {"1,2 a>b > _x", CardKind::Surface, "NW?W"},
      {"sc5 x", CardKind::Cell, "WW"},
      {"caf\xC3\xA9 \xC3\xA9", CardKind::Trailing, "W?"},
      {"x\ty\rz", CardKind::Comment, "WWW"},
      {"title 1 2 !x", CardKind::Title, ""},
      {"anything", CardKind::Blank, ""},
      {"message: x", CardKind::Message, ""},
      {"c comment\n1 0 -1\n", CardKind::Cell, "CNNN"},
      {"1 0\nc between\n     -1\n", CardKind::Cell, "NNCN"},
      {"", CardKind::Cell, ""},
  };
  for (const LexCase& c : cases)
    EXPECT_EQ(kinds(c.text, c.kind), c.kinds) << c.text;
}

TEST(Lex, CommentsStopBeforeTheLineBreak) {
  EXPECT_EQ(texts("1 $ note\r\n2", CardKind::Cell), (std::vector<std::string>{"1", "$ note", "2"}));
  EXPECT_EQ(texts("c x\r\n", CardKind::Cell), (std::vector<std::string>{"c x"}));
  EXPECT_EQ(texts("  c  indented\n", CardKind::Cell), (std::vector<std::string>{"  c  indented"}));
}

TEST(Lex, LabelCardsKeepTheirTextAsOneComment) {
  struct {
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"sc5 Fuel region $ note\n", {"sc5", "Fuel region $ note"}},
      {"FC14\tflux & more", {"FC14", "flux & more"}},
      {"sc5", {"sc5"}},
      {"sc5   \n", {"sc5"}},
      {" sc5 Fuel", {"sc5", "Fuel"}},
      {"sc Fuel", {"sc", "Fuel"}},
      {"sc5x Fuel", {"sc5x", "Fuel"}},
      {"c lead\nsc5 Fuel $ x\n", {"c lead", "sc5", "Fuel $ x"}},
      // Only the first line that is not a comment line can be a label line.
      {"m1 1001 1\nsc5 Fuel\n", {"m1", "1001", "1", "sc5", "Fuel"}},
      {"\nsc5 Fuel\n", {"sc5", "Fuel"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(c.text, CardKind::Data), c.tokens) << c.text;
  EXPECT_EQ(kinds("sc5 Fuel region", CardKind::Data), "WC");
  EXPECT_EQ(kinds("sc5 Fuel", CardKind::Cell), "WW");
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

// Bytes are read in blocks, so every case is lexed at each offset a block can start from, and
// inside a larger buffer whose further bytes would extend its last word or end its line.
TEST(Lex, TokensDoNotDependOnWhereBlocksFall) {
  struct {
    std::string text;
    std::string kinds;
  } cases[] = {
      {"1.23456789012345678e+00 x", "NW"},
      {"-abcdefghijklmnopqrstu9", "N"},
      {"-abcdefghijklmnopqrstuvwxyzabcdefghij9", "N"},
      {"-abcdefghijklmnopqrstuv", "?"},
      {"word&other(1:2)=3<4>*5#6", "W&W(N:N)=N<N*N#N"},
      {"imp:n,/,#,*,|,!,?,%,^,~,@,<,>,+,-,n,p,e,h,d,t,s,a=1 f:# 2:#3", "W:W=NW:WN:#N"},
      {"12 $ a note that runs past a block\r\n7", "NCN"},
      {"ab\r\ncd\n", "WW"},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnop\n1", "WN"},
      {"x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \x80", "W?"},
  };
  for (const auto& c : cases) {
    std::vector<Token> at_start = lex::lex(c.text, CardKind::Cell);
    EXPECT_EQ(kinds(c.text, CardKind::Cell), c.kinds) << c.text;
    for (size_t shift = 1; shift <= 33; ++shift) {
      std::string text = std::string(shift, ' ') + c.text;
      std::vector<Token> shifted = lex::lex(text, CardKind::Cell);
      ASSERT_EQ(shifted.size(), at_start.size()) << shift << " " << c.text;
      for (size_t i = 0; i < shifted.size(); ++i)
        EXPECT_EQ(shifted[i], Token(static_cast<uint32_t>(at_start[i].start + shift),
                                    at_start[i].len(), at_start[i].kind))
            << shift << " " << c.text;
    }
    std::string buffer = c.text + "99\n9999\n99999999999";
    std::vector<Token> inside;
    lex::lex_each(std::string_view(buffer).substr(0, c.text.size()), buffer.size(), CardKind::Cell,
                  [&](size_t start, size_t len, TokenKind k) {
                    inside.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(len),
                                        k);
                  });
    EXPECT_EQ(inside, at_start) << c.text;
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
