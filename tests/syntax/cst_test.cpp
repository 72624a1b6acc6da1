#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "doc_order.hpp"
#include "lexed_whole.hpp"
#include "syntax/cst.hpp"

namespace quarvel {
namespace {

std::vector<Card> cards(std::initializer_list<std::string_view> texts) {
  std::vector<Card> out;
  for (std::string_view t : texts)
    out.emplace_back(t, CardKind::Cell);
  return out;
}

TEST(Store, RemoveLeavesOtherSlotsInPlace) {
  Cst cst = Cst::from_cards(cards({"1 0 1\n", "2 0 2\n", "3 0 3\n"}), false);
  EXPECT_EQ(cst.remove_at(1), 1u);
  EXPECT_EQ(test::order(cst), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(cst.size(), 2u);
  EXPECT_EQ(cst.get(1), nullptr);
  ASSERT_NE(cst.get(2), nullptr);
  EXPECT_EQ(cst.get(2)->slot(), 2u);
  EXPECT_EQ(cst.to_source(), "1 0 1\n3 0 3\n");
  EXPECT_EQ(cst.remove_at(2), std::nullopt);
  EXPECT_EQ(test::order(cst), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(cst.get(99), nullptr);
}

TEST(Store, InsertClampsAndNeverReusesSlots) {
  Cst cst = Cst::from_cards(cards({"1 0 1\n", "2 0 2\n"}), false);
  cst.remove_at(0);
  EXPECT_EQ(cst.insert_at(1000, Card("9 0 9\n", CardKind::Surface)), 2u);
  EXPECT_EQ(cst.insert_at(0, Card("c x\n", CardKind::Comment)), 3u);
  EXPECT_EQ(test::order(cst), (std::vector<uint32_t>{3, 1, 2}));
  EXPECT_EQ(test::kinds(cst),
            (std::vector<CardKind>{CardKind::Comment, CardKind::Cell, CardKind::Surface}));
  EXPECT_EQ(cst.get(2)->slot(), 2u);
  EXPECT_EQ(cst.to_source(), "c x\n2 0 2\n9 0 9\n");
}

// Cards picked from another tree's slots out of slot order and from a second array are copied
// in at a place in the middle, the tree they came from unchanged; a pick beyond its cards
// places none.
TEST(Store, PickedCardsCopyInInOneSplice) {
  Cst from = Cst::from_cards(cards({"1 0 1\n", "2 0 2\n", "3 0 3\n"}), false);
  from.remove_at(1);
  ASSERT_EQ(from.slots().size(), 3u);
  EXPECT_NE(from.slots()[1].slot(), 1u);
  std::vector<Card> more = cards({"8 0 8\n"});
  Cst cst = Cst::from_cards(cards({"5 0 5\n", "6 0 6\n"}), false);
  std::vector<uint32_t> beyond = {0, 3}, picks = {2, 0}, one = {0};
  std::vector<Cst::Picked> bad = {{more, one}, {from.slots(), beyond}};
  EXPECT_THROW(cst.insert_many(1, bad), std::logic_error);
  EXPECT_EQ(cst.to_source(), "5 0 5\n6 0 6\n");
  std::vector<Cst::Picked> parts = {{from.slots(), picks}, {more, one}};
  EXPECT_EQ(cst.insert_many(1, parts), 2u);
  EXPECT_EQ(cst.to_source(), "5 0 5\n3 0 3\n1 0 1\n8 0 8\n6 0 6\n");
  EXPECT_EQ(test::order(cst), (std::vector<uint32_t>{0, 2, 3, 4, 1}));
  for (uint32_t slot : {2u, 3u, 4u})
    EXPECT_EQ(cst.get(slot)->slot(), slot);
  EXPECT_EQ(from.to_source(), "1 0 1\n3 0 3\n");
  EXPECT_EQ(from.get(2)->slot(), 2u);
  EXPECT_EQ(more[0].text(), "8 0 8\n");
}

std::vector<Token> tokens(const Card& c) {
  return {c.tokens().begin(), c.tokens().end()};
}

TEST(CardText, SetTokenTextShiftsLaterTokensAndKeepsKinds) {
  Card card("1 0 -1", CardKind::Cell);
  card.set_token_text(1, "20");
  EXPECT_EQ(card.text(), "1 20 -1");
  EXPECT_EQ(tokens(card),
            (std::vector<Token>{
                {0, 1, TokenKind::Number}, {2, 2, TokenKind::Number}, {5, 2, TokenKind::Number}}));
  card.set_token_text(1, "word");
  EXPECT_EQ(card.tokens()[1].kind, TokenKind::Number);
  EXPECT_EQ(card.token_text(2), "-1");
  EXPECT_THROW(card.set_token_text(3, "x"), std::out_of_range);
  EXPECT_THROW(card.token_text(3), std::out_of_range);
}

// Numbers of other lengths set one after another anywhere on a long card, its own or one a
// copy shares: the card reads as its text lexed whole, each time.
TEST(CardText, SetTokenTextOfOtherLengthsReadsAsLexedWhole) {
  std::string text = "m1";
  for (int i = 0; i < 300; ++i)
    text += " " + std::to_string(1001 + i) + " 0.5" + (i % 8 == 7 ? "\n     " : "");
  Card card(text, CardKind::Data);
  std::mt19937 random(40);
  const char* values[] = {"1", "0.25", "123456789"};
  for (int step = 0; step < 400; ++step) {
    size_t i = 1 + random() % (card.tokens().size() - 1);
    Card shared = step % 50 == 0 ? card : Card();
    card.set_token_text(i, values[random() % 3]);
    std::string context = "step " + std::to_string(step);
    test::expect_as_lexed_whole(card, context);
  }
}

TEST(CardText, RewriteTokens) {
  Card card("1 0 -1 $ c\n", CardKind::Cell);
  std::vector<TokenEdit> edits = {{0, "10"}, {2, "-30"}};
  card.rewrite_tokens(edits);
  EXPECT_EQ(card.text(), "10 0 -30 $ c\n");
  EXPECT_EQ(tokens(card), (std::vector<Token>{{0, 2, TokenKind::Number},
                                              {3, 1, TokenKind::Number},
                                              {5, 3, TokenKind::Number},
                                              {9, 3, TokenKind::Comment}}));
  card.rewrite_tokens({});
  EXPECT_EQ(card.text(), "10 0 -30 $ c\n");
  std::vector<TokenEdit> shrink = {{2, ""}, {3, "$"}};
  card.rewrite_tokens(shrink);
  EXPECT_EQ(card.text(), "10 0  $\n");
  EXPECT_EQ(card.token_text(3), "$");
}

// Edits that keep every token's length: written in place on bytes no other card reads, with
// a new mark so that what was read from the old text is read again; never into the tree's
// storage, which its shares read too.
TEST(CardText, RewriteKeepingLengths) {
  Cst cst = Cst::parse("t\n10 0 -20 $ c\n\n1 so 1\n\n");
  Card* parsed = cst.get_mut(cst.slot_at(1));
  Card shared = parsed->share();
  std::vector<TokenEdit> edits = {{0, "30"}, {2, "-40"}};
  parsed->rewrite_tokens(edits);
  EXPECT_EQ(parsed->text(), "30 0 -40 $ c\n");
  EXPECT_EQ(shared.text(), "10 0 -20 $ c\n");
  TextMark before = parsed->mark();
  const char* bytes = parsed->text().data();
  std::vector<TokenEdit> back = {{0, "10"}, {2, "+20"}, {3, "$ d"}};
  parsed->rewrite_tokens(back);
  EXPECT_EQ(parsed->text(), "10 0 +20 $ d\n");
  EXPECT_EQ(parsed->text().data(), bytes);
  EXPECT_NE(parsed->mark(), before);
  EXPECT_EQ(parsed->token_text(2), "+20");
  EXPECT_EQ(shared.text(), "10 0 -20 $ c\n");
  EXPECT_EQ(cst.to_source(), "t\n10 0 +20 $ d\n\n1 so 1\n\n");
}

TEST(CardText, RewriteRefusesEditsOutOfOrderAndChangesNothing) {
  const std::vector<std::vector<TokenEdit>> bad = {
      {{2, "x"}, {0, "y"}}, {{1, "x"}, {1, "y"}}, {{0, "x"}, {3, "y"}}};
  for (const auto& edits : bad) {
    Card card("1 0 -1", CardKind::Cell);
    EXPECT_THROW(card.rewrite_tokens(edits), std::logic_error);
    EXPECT_EQ(card.text(), "1 0 -1");
    EXPECT_EQ(card.token_text(0), "1");
  }
}

// Token offsets are u32: every text shorter than 4 GiB fits, down to the last byte.
TEST(CardText, TextsUpToFourGiBLessOneByteFit) {
  struct {
    size_t len;
    bool fits;
  } cases[] = {
      {0, true}, {4294967294u, true}, {4294967295u, true}, {4294967296u, false}, {SIZE_MAX, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fits_card(c.len), c.fits) << c.len;
  // A stretch of the longest card text stays one card; only a longer one is cut.
  EXPECT_EQ(segment::Cards{}.limit, size_t{4294967295u});
}

// Lengths of 512 KiB and more are kept in the card's own list, which the packed token indexes;
// every start and length up to those of a token as long as the longest card reads back.
TEST(CardText, PackedTokensKeepEveryStartAndLength) {
  constexpr uint32_t kShortest = uint32_t{1} << 19, kMax = 4294967295u;
  const struct {
    uint32_t start, len;
  } cases[] = {
      {0, 0},        {7, kShortest - 1}, {0, kShortest}, {kShortest, kShortest + 1},
      {1, kMax - 1}, {0, kMax},          {kMax, 0},
  };
  std::vector<uint32_t> longs;
  std::vector<PackedToken> packed;
  for (const auto& c : cases)
    packed.emplace_back(Token(c.start, c.len, TokenKind::Comment), longs);
  EXPECT_EQ(longs.size(), 4u);
  Tokens tokens(packed.data(), packed.size(), longs.data());
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(tokens[i], Token(cases[i].start, cases[i].len, TokenKind::Comment)) << i;
}

// No token length is kept for the process: cards hold far more distinct long lengths between
// them than any process-wide list of them could, each reading back its own.
TEST(CardText, ManyDistinctLongLengthsEachKeptByItsCard) {
  constexpr uint32_t kShortest = uint32_t{1} << 19;
  constexpr uint32_t kCards = 700, kPerCard = 1000;
  for (uint32_t card = 0; card < kCards; ++card) {
    std::vector<uint32_t> longs;
    std::vector<PackedToken> packed;
    for (uint32_t i = 0; i < kPerCard; ++i)
      packed.emplace_back(Token(i, kShortest + card * kPerCard + i, TokenKind::Word), longs);
    Tokens tokens(packed.data(), packed.size(), longs.data());
    for (uint32_t i = 0; i < kPerCard; ++i)
      ASSERT_EQ(tokens[i].len(), kShortest + card * kPerCard + i) << card << " " << i;
  }
}

// A parsed card with a token of 512 KiB or more keeps its length through copies and through
// edits that add, keep or take out long tokens around and inside it.
TEST(CardText, LongTokensOfAParsedDeckStayWithTheirCard) {
  const std::string big(size_t{600} << 10, 'w');
  Cst cst = Cst::parse("t\n1 0 -1 $ " + big + "\n2 0 -2 " + big + "\n\n1 so 1\n\n");
  auto card = [&](size_t position) { return cst.get_mut(cst.slot_at(position)); };
  auto lengths = [](const Card& c) {
    std::vector<uint32_t> out;
    for (Token t : c.tokens())
      out.push_back(t.len());
    return out;
  };
  uint32_t n = static_cast<uint32_t>(big.size());
  EXPECT_EQ(lengths(*card(1)), (std::vector<uint32_t>{1, 1, 2, n + 2}));
  EXPECT_EQ(lengths(*card(2)), (std::vector<uint32_t>{1, 1, 2, n}));
  Card copy = *card(2);
  EXPECT_EQ(lengths(copy), lengths(*card(2)));
  // A word before it, changed in its line and relexed; then the long word itself rewritten.
  card(2)->splice(0, 1, "22");
  EXPECT_EQ(lengths(*card(2)), (std::vector<uint32_t>{2, 1, 2, n}));
  card(2)->set_token_text(3, big + "ww");
  EXPECT_EQ(lengths(*card(2)), (std::vector<uint32_t>{2, 1, 2, n + 2}));
  // A second long word, then the first taken out.
  card(2)->splice(card(2)->text().size() - 1, card(2)->text().size() - 1, " " + big);
  EXPECT_EQ(lengths(*card(2)), (std::vector<uint32_t>{2, 1, 2, n + 2, n}));
  card(2)->splice(8, 8 + n + 3, "");
  EXPECT_EQ(lengths(*card(2)), (std::vector<uint32_t>{2, 1, 2, n}));
  EXPECT_EQ(card(2)->token_text(3), big);
  card(2)->rewrite_tokens(std::vector<TokenEdit>{{0, "3"}, {3, "x"}});
  EXPECT_EQ(lengths(*card(2)), (std::vector<uint32_t>{1, 1, 2, 1}));
  EXPECT_EQ(card(2)->text(), "3 0 -2 x\n");
  EXPECT_EQ(lengths(copy), (std::vector<uint32_t>{1, 1, 2, n}));
  EXPECT_EQ(copy.token_text(3), big);
}

// A word of many MiB lexes, reads and rewrites like any other, and so do the tokens
// after it.
TEST(CardText, TokensOfManyMegabytes) {
  const size_t big = (size_t{9} << 20) + 3;
  Card card("1 " + std::string(big, 'w') + " -1", CardKind::Cell);
  ASSERT_EQ(card.tokens().size(), 3u);
  EXPECT_EQ(card.tokens()[1].len(), big);
  EXPECT_EQ(card.tokens()[1].kind, TokenKind::Word);
  EXPECT_EQ(card.token_text(2), "-1");
  card.set_token_text(0, std::string(big + 1, '7'));
  EXPECT_EQ(card.tokens()[0].len(), big + 1);
  EXPECT_EQ(card.tokens()[2].start, 2 * big + 3);
  EXPECT_EQ(card.token_text(2), "-1");
  card.set_token_text(1, "x");
  EXPECT_EQ(card.token_text(1), "x");
  EXPECT_EQ(card.tokens()[2].start, big + 4);
  EXPECT_EQ(card.text().size(), big + 6);
}

TEST(CardText, SpliceRelexes) {
  Card card("1 0 -1", CardKind::Cell);
  card.splice(6, 6, " #2");
  EXPECT_EQ(card.text(), "1 0 -1 #2");
  EXPECT_EQ(card.tokens().size(), 5u);
  EXPECT_EQ(card.tokens()[3].kind, TokenKind::Hash);
  EXPECT_FALSE(card.has_unknown());
  card.splice(0, 1, "!x");
  EXPECT_TRUE(card.has_unknown());
  EXPECT_EQ(card.kind(), CardKind::Cell);
  EXPECT_THROW(card.splice(3, 2, ""), std::out_of_range);
  EXPECT_THROW(card.splice(0, 100, ""), std::out_of_range);
}

// Decks whose cards are much shorter than usual (blank lines) and of usual length: every card
// sits in the slot of its position, knows its unknown tokens, and the room left after a parse
// takes an eighth more cards without moving any.
TEST(Parse, SlotsMatchPositionsAndTakeMoreCardsInPlace) {
  std::string cells = "t\n";
  for (int i = 1; i <= 3000; ++i)
    cells += std::to_string(i) + " 0 -" + std::to_string(i) + (i % 7 ? "\n" : " !x\n");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"blank lines", "t\n" + std::string(5000, '\n')},
      {"cells", cells},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cst cst = Cst::parse(c.text);
    EXPECT_EQ(cst.to_source(), c.text);
    size_t n = cst.size();
    std::vector<const Card*> before;
    for (size_t pos = 0; pos < n; ++pos) {
      ASSERT_EQ(test::order(cst)[pos], pos);
      const Card* card = cst.get(static_cast<uint32_t>(pos));
      ASSERT_NE(card, nullptr);
      EXPECT_EQ(test::kinds(cst)[pos], card->kind());
      EXPECT_EQ(card->has_unknown(), any_unknown(card->tokens())) << pos;
      EXPECT_EQ(card->has_trivia(), TokenMarks::of(card->tokens()).trivia) << pos;
      before.push_back(card);
    }
    for (size_t k = 0; k < n / 8; ++k)
      cst.insert_at(n, Card("9 0 -9\n", CardKind::Cell));
    for (size_t pos = 0; pos < n; ++pos)
      EXPECT_EQ(cst.get(static_cast<uint32_t>(pos)), before[pos]) << pos;
  }
}

// One list of rewrites: each (slot, edits) of `cards` added from `cst`'s card in that slot.
Rewrites list_of(const Cst& cst,
                 const std::vector<std::pair<uint32_t, std::vector<TokenEdit>>>& cards) {
  Rewrites list;
  for (const auto& [slot, edits] : cards)
    list.add(*cst.get(slot), edits);
  return list;
}

TEST(Batch, ListsWriteTheirCardsAndBadListsChangeNothing) {
  Cst cst = Cst::parse("t\n1 0 -1\n2 0 -2\n3 0 -3\n");
  std::vector<Rewrites> lists;
  lists.push_back(list_of(cst, {{1, {{2, "-11"}}}, {3, {}}}));
  lists.push_back(list_of(cst, {{2, {{0, "20"}, {2, "-22"}}}}));
  lists.emplace_back();
  uint64_t version = cst.data_version();
  cst.rewrite_many(lists);
  EXPECT_EQ(cst.to_source(), "t\n1 0 -11\n20 0 -22\n3 0 -3\n");
  EXPECT_NE(cst.data_version(), version);
  // Lists without a card change nothing, the data version included.
  version = cst.data_version();
  std::vector<Rewrites> empty(3);
  cst.rewrite_many({});
  cst.rewrite_many(empty);
  EXPECT_EQ(cst.to_source(), "t\n1 0 -11\n20 0 -22\n3 0 -3\n");
  EXPECT_EQ(cst.data_version(), version);
  // Edits out of order or beyond the card are refused as they are added, the list kept.
  Rewrites list = list_of(cst, {{1, {{0, "5"}}}});
  std::vector<std::vector<TokenEdit>> bad = {
      {{2, "x"}, {0, "y"}}, {{1, "x"}, {1, "y"}}, {{9, "x"}}};
  for (const std::vector<TokenEdit>& edits : bad)
    EXPECT_THROW(list.add(*cst.get(2), edits), std::logic_error);
  EXPECT_EQ(list.size(), 1u);
  // A card named twice, in one list or in two, or one no longer in the tree: nothing changes.
  std::vector<std::vector<Rewrites>> refused;
  refused.emplace_back();
  refused.back().push_back(list_of(cst, {{1, {{0, "5"}}}, {1, {{0, "6"}}}}));
  refused.emplace_back();
  refused.back().push_back(list_of(cst, {{2, {{0, "5"}}}}));
  refused.back().push_back(list_of(cst, {{1, {{0, "5"}}}, {2, {{0, "6"}}}}));
  refused.emplace_back();
  refused.back().push_back(list_of(cst, {{1, {{0, "5"}}}, {3, {{0, "6"}}}}));
  cst.remove_at(3);
  for (std::vector<Rewrites>& r : refused) {
    EXPECT_THROW(cst.rewrite_many(r), std::logic_error);
    EXPECT_EQ(cst.to_source(), "t\n1 0 -11\n20 0 -22\n");
    EXPECT_EQ(cst.data_version(), version);
  }
}

// Many lists of many cards, on every worker, each card written into its list's blocks.
TEST(Batch, ManyCardsInParallel) {
  std::string text = "t\n";
  for (int i = 0; i < 50000; ++i)
    text += std::to_string(i) + " 0 -1\n";
  Cst cst = Cst::parse(text);
  std::vector<Rewrites> lists(7);
  for (uint32_t s = 1; s < cst.slot_count(); s += 2)
    lists[s % 7].add(*cst.get(s), std::vector<TokenEdit>{{2, s % 3 ? "-2" : "-222"}});
  cst.rewrite_many(lists);
  std::string expected = "t\n";
  for (int i = 0; i < 50000; ++i)
    expected += std::to_string(i) + (i % 2 ? " 0 -1\n" : (i + 1) % 3 ? " 0 -2\n" : " 0 -222\n");
  EXPECT_EQ(cst.to_source(), expected);
}

// Whether a card is written where its tokens stand is decided when the list is written: a copy
// of the tree made after the edits were gathered shares the card's block and keeps its text.
TEST(Batch, CopyBetweenGatheringAndWritingKeepsItsText) {
  Cst cst = Cst::parse("t\n1 0 -1\n2 0 -2\n");
  // A card with a block of its own, which a rewrite keeping lengths writes in place.
  cst.get_mut(1)->splice(0, 1, "5");
  std::vector<Rewrites> lists;
  lists.push_back(list_of(cst, {{1, {{2, "-9"}}}}));
  Cst copy = cst;
  cst.rewrite_many(lists);
  EXPECT_EQ(cst.to_source(), "t\n5 0 -9\n2 0 -2\n");
  EXPECT_EQ(copy.to_source(), "t\n5 0 -1\n2 0 -2\n");
}

TEST(Copy, IsIndependentOfTheOriginal) {
  Cst a = Cst::parse("t\n1 0 -1\n2 0 -2\n");
  Cst b = a;
  b.get_mut(1)->set_token_text(0, "7");
  b.remove_at(2);
  EXPECT_EQ(a.to_source(), "t\n1 0 -1\n2 0 -2\n");
  EXPECT_EQ(b.to_source(), "t\n7 0 -1\n");
  Cst c = b;
  b = Cst();
  EXPECT_EQ(c.to_source(), "t\n7 0 -1\n");
}

TEST(Source, LargeDeckWritesBackExactly) {
  std::string text = "\xEF\xBB\xBFtitle\r\n";
  for (int i = 0; text.size() < (size_t{9} << 20); ++i)
    text += std::to_string(i) + " 0 -1 $ c\r\nc x\r\n      2\r\n";
  text += "\r\n1 so 5\r\n";
  Cst cst = Cst::parse(text);
  EXPECT_TRUE(cst.crlf());
  EXPECT_EQ(cst.to_source(), text);
  cst.remove_at(1);
  EXPECT_EQ(cst.to_source(), text.substr(0, 10) + text.substr(text.find("1 0 -1")));
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

TEST(Keeper, CardsBorrowTheGivenTextWhileTheTreeLives) {
  auto text = std::make_shared<const std::string>("t\n1 0 -1\n\n1 so 5\n");
  std::weak_ptr<const std::string> watch = text;
  Cst cst = Cst::parse(*text, text);
  const char* begin = text->data();
  for (const Card& c : cst.cards()) {
    EXPECT_GE(c.text().data(), begin);
    EXPECT_LE(c.text().data() + c.text().size(), begin + text->size());
  }
  text.reset();
  Cst copy = cst;
  cst = Cst();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(copy.to_source(), "t\n1 0 -1\n\n1 so 5\n");
  copy = Cst();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace quarvel
