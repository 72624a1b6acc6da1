#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/cst.hpp"
#include "syntax/segment.hpp"

namespace quarvel {
namespace {

struct Piece {
  CardKind kind;
  std::string text;
  friend bool operator==(const Piece&, const Piece&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << static_cast<int>(p.kind) << ":'" << p.text << "'";
  }
};

std::vector<Piece> cards_of(const Cst& cst) {
  std::vector<Piece> out;
  for (const Card& c : cst.cards())
    out.push_back({c.kind(), std::string(c.text())});
  return out;
}

std::vector<Piece> parse(std::string_view text) {
  return cards_of(Cst::parse(text));
}

constexpr CardKind T = CardKind::Title, C = CardKind::Cell, S = CardKind::Surface,
                   D = CardKind::Data, K = CardKind::Comment, B = CardKind::Blank,
                   M = CardKind::Message, R = CardKind::Trailing;

struct DeckCase {
  std::string name;
  std::string text;
  std::vector<Piece> cards;
};

TEST(Segment, Decks) {
  const DeckCase cases[] = {
      {"three blocks",
       "title\n1 0 -1\n\n1 so 5\n\nm1 1001 1\n",
       {{T, "title\n"},
        {C, "1 0 -1\n"},
        {B, "\n"},
        {S, "1 so 5\n"},
        {B, "\n"},
        {D, "m1 1001 1\n"}}},
      {"an empty block still counts",
       "title\n1 0 -1\n\n\nm1 1001 1\n",
       {{T, "title\n"}, {C, "1 0 -1\n"}, {B, "\n"}, {B, "\n"}, {D, "m1 1001 1\n"}}},
      {"blank right after the title", "t\n\n1 so 5\n", {{T, "t\n"}, {B, "\n"}, {S, "1 so 5\n"}}},
      {"message block",
       "  MESSAGE: datapath=x\n  more\n\nt\n1 0 -1\n",
       {{M, "  MESSAGE: datapath=x\n"}, {M, "  more\n"}, {B, "\n"}, {T, "t\n"}, {C, "1 0 -1\n"}}},
      {"message after a byte-order mark",
       "\xEF\xBB\xBFmessage: x\n\nt\n",
       {{M, "\xEF\xBB\xBFmessage: x\n"}, {B, "\n"}, {T, "t\n"}}},
      {"messages: is no message", "messages:x\n1 0 -1\n", {{T, "messages:x\n"}, {C, "1 0 -1\n"}}},
      {"message without blank line takes the whole deck",
       "message: a\nb\n1 0 1\n",
       {{M, "message: a\n"}, {M, "b\n"}, {M, "1 0 1\n"}}},
      {"a message line beyond column 5 continues the card",
       "message: a\n      b\n\nt\n",
       {{M, "message: a\n      b\n"}, {B, "\n"}, {T, "t\n"}}},
      {"trailing blocks",
       "t\n1 0 1\n\n2 px 0\n\nnps 1\n\nx 1\n\n\ny\n",
       {{T, "t\n"},
        {C, "1 0 1\n"},
        {B, "\n"},
        {S, "2 px 0\n"},
        {B, "\n"},
        {D, "nps 1\n"},
        {B, "\n"},
        {R, "x 1\n"},
        {B, "\n"},
        {B, "\n"},
        {R, "y\n"}}},
      {"leading comments belong to the next card, trailing ones stand alone",
       "t\nc lead\n1 0 -1\nc tail\nC\n",
       {{T, "t\n"}, {C, "c lead\n1 0 -1\n"}, {K, "c tail\n"}, {K, "C\n"}}},
      {"comments between lines of one card stay inside it",
       "t\n1 0\nc mid\n      -1\n2 0 1\n",
       {{T, "t\n"}, {C, "1 0\nc mid\n      -1\n"}, {C, "2 0 1\n"}}},
      {"ampersand continues", "t\n1 0 -1 &\nimp:n=1\n", {{T, "t\n"}, {C, "1 0 -1 &\nimp:n=1\n"}}},
      // An `&` is looked for with the line's end, sixteen bytes at a time from the line's start:
      // in an earlier block than the LF, in the same block, and in the last bytes of the text.
      {"ampersand wherever it falls against the line's end",
       "t\n2 0 1 & $ a note that runs past a block\nimp:n=1\n3 0 -1 4 5 6 7 8 9 10 &\nimp:n=1\n"
       "4 0 &\nimp:n=1\n5 0 $ & in a note\nimp:n=1\n6 0 &\n7",
       {{T, "t\n"},
        {C, "2 0 1 & $ a note that runs past a block\nimp:n=1\n"},
        {C, "3 0 -1 4 5 6 7 8 9 10 &\nimp:n=1\n"},
        {C, "4 0 &\nimp:n=1\n"},
        {C, "5 0 $ & in a note\n"},
        {C, "imp:n=1\n"},
        {C, "6 0 &\n7"}}},
      {"ampersand inside a comment does not",
       "t\n1 0 -1 $ note &\n2 0 1\n",
       {{T, "t\n"}, {C, "1 0 -1 $ note &\n"}, {C, "2 0 1\n"}}},
      {"ampersand survives a comment line",
       "t\n1 0 &\nc x\n-1\n",
       {{T, "t\n"}, {C, "1 0 &\nc x\n-1\n"}}},
      {"indentation continues",
       "t\n1 0\n      -1\n2 0\n\t-1\n3 0\n    4\n",
       {{T, "t\n"}, {C, "1 0\n      -1\n"}, {C, "2 0\n\t-1\n"}, {C, "3 0\n"}, {C, "    4\n"}}},
      {"indented first line starts a card",
       "t\n      1 0 -1\n",
       {{T, "t\n"}, {C, "      1 0 -1\n"}}},
      {"crlf and no final line break",
       "t\r\n1 0 -1\r\n\r\n1 so 5",
       {{T, "t\r\n"}, {C, "1 0 -1\r\n"}, {B, "\r\n"}, {S, "1 so 5"}}},
      {"lone CR is not a line end", "t\r1 0 -1\r", {{T, "t\r1 0 -1\r"}}},
      {"blank title", "\n1 0 -1\n", {{T, "\n"}, {C, "1 0 -1\n"}}},
      {"a blank first line opens no message",
       "  \nmessage: x\n",
       {{T, "  \n"}, {C, "message: x\n"}}},
      // Blank lines are first told by the byte after a LF, sixteen bytes at a time in a long
      // text: lines that open with a blank, a CR or a control byte and are no blank line.
      {"blank lines of blanks and CRs among lines that look alike",
       "a title of more than sixteen bytes\n1 0 -1\n  \t\r\n  \r \n\x01\n    2 0 1\n \t \n"
       "3 px 0\n\x0b\n   \r",
       {{T, "a title of more than sixteen bytes\n"},
        {C, "1 0 -1\n"},
        {B, "  \t\r\n"},
        {S, "  \r \n"},
        {S, "\x01\n"},
        {S, "    2 0 1\n"},
        {B, " \t \n"},
        {D, "3 px 0\n"},
        {D, "\x0b\n"},
        {B, "   \r"}}},
      {"title only", "just a title", {{T, "just a title"}}},
      {"empty", "", {}},
  };
  for (const DeckCase& c : cases)
    EXPECT_EQ(parse(c.text), c.cards) << c.name;
}

TEST(Segment, CrLfFlag) {
  EXPECT_TRUE(Cst::parse("t\r\n1 0 1\n").crlf());
  EXPECT_FALSE(Cst::parse("t\n1 0 1\r\n").crlf());
  EXPECT_FALSE(Cst::parse("\n\r\n").crlf());
  EXPECT_FALSE(Cst::parse("t\r").crlf());
  EXPECT_FALSE(Cst::parse("").crlf());
}

TEST(Segment, TopLevelSegments) {
  using Seg = segment::Segment;
  std::string text = "t\n1 0 1\n\n\nm1 1 1\n";
  std::vector<Seg> expected = {{Seg::Title, CardKind::Title, 0, 2},
                               {Seg::Block, CardKind::Cell, 2, 8},
                               {Seg::Blank, CardKind::Blank, 8, 9},
                               {Seg::Blank, CardKind::Blank, 9, 10},
                               {Seg::Block, CardKind::Data, 10, 17}};
  EXPECT_EQ(segment::segments(text), expected);
}

TEST(Segment, OversizedStretchesAreCutWithoutLosingBytes) {
  struct {
    std::string text;
    std::vector<std::string> cards;
  } cases[] = {
      {"1 0\n     2\n     3\n", {"1 0\n", "     2\n", "     3\n"}},
      {"abcdefghij", {"abcdefg", "hij"}},
      {"abcdef\xC3\xA9x", {"abcdef", "\xC3\xA9x"}},
  };
  for (const auto& c : cases) {
    segment::Cards out;
    out.limit = 7;
    segment::segment_run(c.text, 0, c.text.size(), CardKind::Cell, out);
    std::vector<std::string> got;
    for (const Card& card : out.cards) {
      got.emplace_back(card.text());
      EXPECT_EQ(card.kind(), CardKind::Cell);
    }
    EXPECT_EQ(got, c.cards) << c.text;
  }
}

// A block of several MiB with comment runs, `&` continuations and indented continuations at
// many places, so that piece boundaries fall inside every construct.
std::string big_block() {
  std::string s;
  for (int i = 0; s.size() < (size_t{6} << 20); ++i) {
    switch (i % 11) {
      case 0:
        s += "c run one\nc run two\n  C run three\n";
        break;
      case 1:
        s += std::to_string(i) + " 0 -1 2 &\n";
        break;  // continues on the next line
      case 2:
        s += "imp:n=1 $ c-like tail &\n";
        break;  // ends the & card
      case 3:
        s += std::to_string(i) + " 1 -2.5 (1:2)\n";
        break;
      case 4:
        s += "c inside\n      #3 u=2\n";
        break;
      case 5:
        s += std::to_string(i) + " 0 1 &\nc between\n\t-4\n";
        break;
      case 6:
        s += "    c col five comment\n";
        break;
      case 7:
        s += "     c not a comment (column 6)\n";
        break;
      case 8:
        s += std::to_string(i) + " like 3 but mat=2\n";
        break;
      case 9:
        s += std::string(200, 'x') + " long line &\n &\n";
        break;
      default:
        s += "c\n" + std::to_string(i) + " 0 -" + std::to_string(i) + "\n";
        break;
    }
  }
  return s + "c final comment\n";
}

std::vector<Piece> serial(std::string_view text) {
  segment::Cards out;
  segment::segment_run(text, 0, text.size(), CardKind::Cell, out);
  std::vector<Piece> p;
  for (const Card& c : out.cards)
    p.push_back({c.kind(), std::string(c.text())});
  return p;
}

TEST(Segment, ParallelSplitEqualsSerialSplit) {
  std::string text = big_block();
  std::vector<Piece> expected = serial(text);
  for (size_t pieces : {size_t{2}, size_t{7}, size_t{32}, size_t{1000}}) {
    std::vector<size_t> points = segment::split_points(text, 0, text.size(), pieces);
    std::vector<Piece> got;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      segment::Cards out;
      segment::segment_run(text, points[i], points[i + 1], CardKind::Cell, out);
      for (const Card& c : out.cards)
        got.push_back({c.kind(), std::string(c.text())});
    }
    EXPECT_GT(points.size(), std::min<size_t>(pieces, 3));
    EXPECT_EQ(got, expected) << pieces << " pieces";
  }
}

// The bounds of a run are the lengths and kinds of the cards its split gives, also where
// comment runs and cut stretches add cards of their own; a split into room too small throws.
TEST(Segment, BoundsMatchSplitAndRoomMustFit) {
  const std::string block = big_block();
  for (size_t limit : {size_t{7}, kMaxCardBytes}) {
    segment::Cards cards;
    segment::Bounds bounds;
    cards.limit = bounds.limit = limit;
    segment::segment_run(block, 0, block.size(), CardKind::Cell, cards);
    segment::segment_run(block, 0, block.size(), CardKind::Cell, bounds);
    ASSERT_EQ(bounds.lengths.size(), cards.cards.size()) << limit;
    ASSERT_EQ(bounds.kinds.size(), cards.cards.size()) << limit;
    for (size_t i = 0; i < cards.cards.size(); ++i) {
      ASSERT_EQ(bounds.lengths[i], cards.cards[i].text().size()) << i;
      ASSERT_EQ(bounds.kinds[i], cards.cards[i].kind()) << i;
    }
  }
  const std::string text = "1 0 -1\nc lone\n";
  std::vector<Card> room(3);
  segment::Cards placed;
  placed.place({room.data() + 1, 2});
  segment::segment_run(text, 0, text.size(), CardKind::Cell, placed);
  EXPECT_TRUE(placed.cards.empty());
  EXPECT_EQ(room[1].text(), "1 0 -1\n");
  EXPECT_EQ(room[2].kind(), CardKind::Comment);
  segment::Cards narrow;
  narrow.place({room.data(), 1});
  EXPECT_THROW(segment::segment_run(text, 0, text.size(), CardKind::Cell, narrow),
               std::logic_error);
}

TEST(Segment, LargeDeckParsesAsItsBlocksSplitSerially) {
  std::string block = big_block();
  std::string text = "title\n" + block + "\n1 so 5\n\n" + block;
  std::vector<Piece> expected = {{T, "title\n"}};
  for (Piece& p : serial(block))
    expected.push_back(p);
  expected.push_back({B, "\n"});
  expected.push_back({S, "1 so 5\n"});
  expected.push_back({B, "\n"});
  for (Piece& p : serial(block))
    expected.push_back({p.kind == C ? D : p.kind, p.text});
  Cst cst = Cst::parse(text);
  EXPECT_EQ(cards_of(cst), expected);
  EXPECT_EQ(cst.to_source(), text);
}

}  // namespace
}  // namespace quarvel
