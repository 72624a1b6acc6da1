/*
 * Tests that split deck text into segments and cards: the top-level split into title, blank lines
 * and blocks, the cutting of oversized stretches, and the running of one block as independent
 * pieces. segment_run feeds either a Cards sink, which builds cards, or a Bounds sink, which
 * records only lengths and kinds. A Cards sink can also write into storage the caller provides.
 * Most cases check that any split, parallel or bounded, gives exactly the cards of one serial run
 * over the same bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/cst.hpp"
#include "syntax/segment.hpp"

namespace quarvel {
namespace {

// Owned copy of a card's kind and text, so that lists of cards compare with == and gtest prints
// them as the kind's number and the quoted text.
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

constexpr CardKind T = CardKind::Title, C = CardKind::Cell, S = CardKind::Surface,
                   D = CardKind::Data, B = CardKind::Blank;

// The flag follows the first line's ending. It is true only when that line ends in CR LF; a bare
// CR, an empty text or CR LF only on a later line gives false.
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
  // "1 0 1\n" is six bytes, so the cell block spans 2 to 8. Each blank line is a segment of its
  // own, and the block after them is Data, not Cell.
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
    // With room for 7 bytes, a stretch too long for one card is cut at line ends (4, 7, 7 bytes).
    // Without a line break it is cut at 7 bytes, and the third case stops at 6 so the two-byte é
    // stays whole.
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
  // Eleven shapes in turn until the text reaches 6 MiB, so that every construct recurs all through
  // the block.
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
    // The points include both ends of the range, so n pieces give n + 1 points. At least
    // min(pieces, 3) pieces must come back, even where 1000 is more than the block allows.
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
    // Both sinks get the same limit so that they cut the same stretches. A limit of 7 cuts almost
    // every line; kMaxCardBytes leaves the cards whole.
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
  // The sink writes its cards into the two slots from room[1]: the cell card, then the comment
  // card. Its own list stays empty and room[0] is untouched.
  placed.place({room.data() + 1, 2});
  segment::segment_run(text, 0, text.size(), CardKind::Cell, placed);
  EXPECT_TRUE(placed.cards.empty());
  EXPECT_EQ(room[1].text(), "1 0 -1\n");
  EXPECT_EQ(room[2].kind(), CardKind::Comment);
  segment::Cards narrow;
  // One slot cannot hold the two cards this text gives, so the run throws instead of writing past
  // the span.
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
