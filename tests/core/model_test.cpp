#include <gtest/gtest.h>

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/model/change.hpp"
#include "core/model/model.hpp"
#include "corpus.hpp"
#include "doc_order.hpp"
#include "env.hpp"
#include "syntax/pool.hpp"

namespace quarvel {
namespace {

struct Shown {
  std::string message;
  std::string span;  // the document text the diagnostic spans
  Severity severity;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "{" << s.message << " | `" << s.span << "` | " << severity_word(s.severity) << "}";
  }
};

std::vector<Shown> shown(const Model& m, std::string_view text) {
  std::vector<Shown> out;
  for (const Diagnostic& d : m.diagnostics())
    out.push_back({d.message, std::string(text.substr(d.start, d.end - d.start)), d.severity});
  return out;
}

constexpr Severity E = Severity::Error, W = Severity::Warning;

TEST(Parse, DiagnosticsInOrderWithDocumentSpans) {
  struct {
    std::string name;
    std::string text;
    std::vector<Shown> diagnostics;
  } cases[] = {
      {"duplicates first, naming the later card",
       "t\n5 0 -1\n5 0 -2 !x\n\n5 so 1\n",
       {{"duplicate cell id 5", "", E},
        {"unrecognized token `!x`", "!x", W},
        {"cell 5: unexpected `!x` in geometry", "!x", W}}},
      {"a cell without a readable id",
       "t\nx 0 -1\n",
       {{"cell card has no readable id", "x 0 -1\n", E},
        {"cell is not well formed", "x 0 -1\n", W}}},
      {"trailing cards are checked for unreadable words",
       "t\n1 0 -1\n\n1 so 5\n\nnps 1\n\nabc !x\n",
       {{"unrecognized token `!x`", "!x", W}}},
      {"MCNP6 particle designators are words",
       "t\n1 0 -1 imp:n,/=1 imp:+=0\n\n1 so 1\n\nmode n h / | #\nphys:/ 100\nf4:n,# 1\n"
       "si3 L n -sf *\n",
       {}},
      {"read cards in the cell block are skipped", "t\nREAD FILE=x !y\n1 0 -1\n", {}},
      {"a surface without a readable id",
       "t\n1 0 -1\n\nx so 5\n",
       {{"surface card has no readable id", "x so 5\n", E},
        {"surface is not well formed", "x so 5\n", W}}},
      {"a surface without a readable id keeps its label on later problems",
       "t\n1 0 -1\n\nx so 1 2\n",
       {{"surface card has no readable id", "x so 1 2\n", E},
        {"surface is not well formed", "x so 1 2\n", W},
        {"surface: SO takes 1 coefficient, not 2", "1 2", W}}},
      {"an unreadable coefficient list, over the offending word",
       "t\n1 0 -1\n\n1 so 2r\n",
       {{"surface 1: `2r` has no value before it", "2r", W}}},
      {"a transform that does not build, from its name to its last token",
       "t\n1 0 -1\n\n1 so 5\n\ntr3 0 0 0 1 0 0 1 0 0 1 0 0 $ x' = y'\n*tr4 1 2 3 4\n",
       {{"transform 3: the transform's rotation is degenerate",
         "tr3 0 0 0 1 0 0 1 0 0 1 0 0 $ x' = y'", W},
        {"transform 4: a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 "
         "on a TR card)",
         "tr4 1 2 3 4", W}}},
      {"an unreadable material entry",
       "t\n1 0 -1\n\n1 so 5\n\nm5 1001 zz\nmt5 x\n",
       {{"material 5 has an unreadable entry", "m5 1001 zz\n", W}}},
      {"spans move with the cards before them",
       "title\nc lead\n1 0 -1 imp:n=-1\n",
       {{"cell 1: IMP value -1 is negative", "-1", W}}},
      // Four blanks leave the name columns: the line starts a card of its own.
      {"a material line indented by four blanks starts a data card without a name",
       "t\n1 1 -1 -1\n\n1 so 5\n\nm1  92235 -94.73\n    92238 -5.27\nc x\n",
       {{"data card has no readable name", "    92238 -5.27\n", E}}},
      {"a data card that starts with neither a name nor a number",
       "t\n1 0 -1\n\n1 so 5\n\n(1 2)\nnps 1\n= 5 $ x\n",
       {{"data card has no readable name", "(1 2)\n", E},
        {"data card has no readable name", "= 5 $ x\n", E}}},
      // The rows of a table start in the name columns, keyed by their cell or not, and a
      // comment card between them does not end the table; a card with a name does.
      {"a vertical-format table and its rows have no name",
       "t\n1 0 -1\n2 0 1\n\n1 so 5\n\n#  imp:n  vol\n1  1      2\nc between\n2  0      j\n"
       "   1      3\n0 4\n  0 5\nnps 1\n  3 1\n",
       {{"data card has no readable name", "  3 1\n", E}}},
      {"a value past column 128 is read, with a warning",
       "t\n1 0 -1" + std::string(125, ' ') + "2\n",
       {{"`2` stands past column 128, where MCNP reads no further", "2", W}}},
      {"one warning a line, over its words past column 128; a comment there is no matter",
       "t\n1 0 -1\n\n1 so 5\n\nimp:n 1" + std::string(121, ' ') + "1 1 &\n" +
           std::string(125, ' ') + "2345 6\nc " + std::string(140, 'x') + "\nnps 1 $" +
           std::string(140, 'x') + "\n",
       {{"`1` stands past column 128, where MCNP reads no further", "1 1 &", W},
        {"`2345` stands past column 128, where MCNP reads no further", "2345 6", W}}},
      {"a tab counts to its tab stop",
       "t\n1 0 -1" + std::string(16, '\t') + "imp:n=1\n2 0 1" + std::string(14, '\t') +
           "      imp:n=1\n",
       {{"`imp` stands past column 128, where MCNP reads no further", "imp:n=1", W}}},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.text);
    EXPECT_EQ(shown(m, c.text), c.diagnostics) << c.name;
    for (const Diagnostic& d : m.diagnostics())
      EXPECT_TRUE(d.card.has_value()) << c.name;
  }
}

// Each diagnostic carries the code of its problem; a reader's problem keeps the reader's code
// under the card's label.
TEST(Parse, DiagnosticsCarryTheirCode) {
  Model m = Model::parse(
      "t\n5 0 -1\n5 0 -2 !x\nx 0 -1\n1 0 -1 imp:n=-1\n\n1 so 1 2\ny px 1\n\nm1 1001\n"
      "tr3 1 2 3 4\n");
  std::vector<ErrorCode> codes;
  for (const Diagnostic& d : m.diagnostics())
    codes.push_back(d.code);
  using C = ErrorCode;
  EXPECT_EQ(codes, (std::vector<ErrorCode>{
                       C::DuplicateId, C::UnrecognizedToken, C::UnexpectedInGeometry, C::NoCellId,
                       C::NotWellFormed, C::ImpNegative, C::OneCoefficient, C::NoSurfaceId,
                       C::NotWellFormed, C::UnreadableEntry, C::TransformCount}));
}

TEST(Parse, IdIndices) {
  std::string text =
      "t\n5 0 -1\n6 0 1\n5 0 -2\n\n5 so 1\n\nm5 1001 zz\nmt5 lwtr\nmx5 x\nm 1\n"
      "tr3 0 0 0 1 0 0 1 0 0 1 0 0\n*tr4 0 0 0\nf4:n 5\n";
  Model m = Model::parse(text);
  auto slot_text = [&](uint32_t slot) { return std::string(m.cst().get(slot)->text()); };
  EXPECT_EQ(m.index(IdKind::Cell).size(), 2u);
  EXPECT_EQ(slot_text(m.index(IdKind::Cell).at(5)), "5 0 -2\n");
  EXPECT_EQ(slot_text(m.index(IdKind::Surface).at(5)), "5 so 1\n");
  EXPECT_EQ(m.index(IdKind::Material).size(), 1u);
  EXPECT_EQ(slot_text(m.index(IdKind::Material).at(5)), "m5 1001 zz\n");
  EXPECT_EQ(m.index(IdKind::Transform).size(), 2u);
  EXPECT_TRUE(m.index(IdKind::Transform).contains(3));
  EXPECT_TRUE(m.index(IdKind::Transform).contains(4));
  ASSERT_FALSE(m.diagnostics().empty());
  EXPECT_EQ(m.diagnostics()[0].message, "duplicate cell id 5");
  EXPECT_EQ(m.diagnostics()[0].card, m.index(IdKind::Cell).at(5));
  EXPECT_EQ(m.diagnostics().back().message.rfind("transform 3: ", 0), 0u);
}

// Ids that agree in their low or high 32 bits are told apart, and each reads back as written.
TEST(Parse, IdIndicesKeepWholeIds) {
  const std::vector<int64_t> ids = {1,          4294967297, 8589934593,         4294967296,
                                    4294967295, 2147483648, 9223372036854775807};
  std::string text = "t\n";
  for (int64_t id : ids)
    text += std::to_string(id) + " 0 -1\n";
  Model m = Model::parse(text);
  for (const Diagnostic& d : m.diagnostics())
    EXPECT_FALSE(d.message.starts_with("duplicate")) << d.message;
  ASSERT_EQ(m.index(IdKind::Cell).size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    auto found = m.index(IdKind::Cell).find(ids[i]);
    ASSERT_NE(found, m.index(IdKind::Cell).end()) << ids[i];
    EXPECT_EQ(int64_t{found->first}, ids[i]);
    EXPECT_EQ(found->second, i + 1);
  }
}

TEST(Parse, CardDiagnosticsAreCardRelative) {
  std::string text = "t\nc lead\n1 0 -1 imp:n=-1 !x\n1 0 2\n";
  Model m = Model::parse(text);
  uint32_t slot = test::order(m.cst())[1];
  std::vector<Diagnostic> own = model::card_diagnostics(*m.cst().get(slot), slot);
  ASSERT_EQ(own.size(), 2u);
  size_t card_start = text.find("c lead");
  std::vector<Diagnostic> in_deck(m.diagnostics().begin() + 1, m.diagnostics().end());
  ASSERT_EQ(in_deck.size(), 2u);
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(own[i].message, in_deck[i].message);
    EXPECT_EQ(own[i].severity, in_deck[i].severity);
    EXPECT_EQ(own[i].card, slot);
    EXPECT_EQ(own[i].start + card_start, in_deck[i].start);
    EXPECT_EQ(own[i].end + card_start, in_deck[i].end);
  }
}

TEST(Parse, OnlyFourKindsHaveAnIndex) {
  Model m = Model::parse("t\n1 0 -1\n");
  EXPECT_EQ(&m.index(IdKind::Cell), &m.index(IdKind::Cell));
  EXPECT_EQ(&m.index(IdKind::Transform), &m.index(IdKind::Transform));
  EXPECT_THROW(m.index(IdKind::Universe), std::logic_error);
  EXPECT_THROW(std::as_const(m).index(IdKind::Tally), std::logic_error);
}

// A batch re-keys its kind from the rewritten cards when that kind has an index, and leaves
// the other indices as they were when it has none.
TEST(RewriteMany, KeysTheNewIdsOfItsKind) {
  struct Case {
    IdKind kind;
    std::string_view from, to, card;
    int64_t cell;
  } cases[] = {
      {IdKind::Cell, "1", "7", "7 0 -1 u=4\n", 7},
      {IdKind::Universe, "4", "9", "1 0 -1 u=9\n", 1},
  };
  for (const Case& c : cases) {
    Model m = Model::parse("t\n1 0 -1 u=4\n2 0 -1\n\n1 so 1\n");
    uint32_t slot = m.index(IdKind::Cell).at(1), surface = m.index(IdKind::Surface).at(1);
    const Card& card = *m.cst().get(slot);
    uint32_t token = 0;
    while (card.token_text(token) != c.from)
      ++token;
    Rewrites list;
    list.add(card, std::vector<TokenEdit>{{token, c.to}});
    m.rewrite_many({&list, 1}, c.kind);
    SCOPED_TRACE(id_kind_word(c.kind));
    EXPECT_EQ(m.cst().get(slot)->text(), c.card);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(m.index(IdKind::Cell).size(), 2u);
    EXPECT_EQ(m.index(IdKind::Cell).at(c.cell), slot);
    EXPECT_EQ(m.index(IdKind::Surface).at(1), surface);
  }
}

TEST(Parse, ReadCards) {
  EXPECT_TRUE(model::is_read_card(Card("c x\n  READ file=a\n", CardKind::Cell)));
  EXPECT_FALSE(model::is_read_card(Card("reads x", CardKind::Cell)));
  EXPECT_FALSE(model::is_read_card(Card("1 read", CardKind::Cell)));
  EXPECT_FALSE(model::is_read_card(Card("c only\n", CardKind::Cell)));
  // In the data block a READ card is an ordinary data card.
  std::string text = "t\n1 0 -1\n\n1 so 5\n\nread !x\n";
  EXPECT_EQ(Model::parse(text).diagnostics().size(), 1u);
}

TEST(Parse, EmptyTextAndDataCardDecks) {
  Model empty = Model::parse("");
  EXPECT_EQ(empty.cst().slot_count(), 0u);
  EXPECT_TRUE(empty.diagnostics().empty());
  EXPECT_TRUE(empty.index(IdKind::Cell).empty());

  Model m = Model::from_data_cards("m1 1001 1");
  EXPECT_EQ(m.cst().to_source(), "data cards\n\n\nm1 1001 1\n");
  using enum CardKind;
  EXPECT_EQ(test::kinds(m.cst()), (std::vector<CardKind>{Title, Blank, Blank, Data}));
  EXPECT_TRUE(m.index(IdKind::Material).contains(1));
  // A text that already ends its last line gets no second line break.
  EXPECT_EQ(Model::from_data_cards("m1 1001 1\n").cst().to_source(), "data cards\n\n\nm1 1001 1\n");
  Model none = Model::from_data_cards("");
  EXPECT_EQ(none.cst().to_source(), "data cards\n\n\n");
  EXPECT_EQ(none.cst().slot_count(), 3u);
}

TEST(Parse, CopyIsIndependent) {
  Model a = Model::parse("t\n1 0 -1\n2 0 1\n");
  Model b = a;
  uint32_t one = b.index(IdKind::Cell).at(1);
  Model::Change seven(b);
  seven.set_token_text(one, 0, "7");
  seven.commit();
  EXPECT_EQ(a.cst().to_source(), "t\n1 0 -1\n2 0 1\n");
  EXPECT_TRUE(a.index(IdKind::Cell).contains(1));
  EXPECT_EQ(b.cst().to_source(), "t\n7 0 -1\n2 0 1\n");
  EXPECT_FALSE(b.index(IdKind::Cell).contains(1));
  EXPECT_EQ(b.index(IdKind::Cell).at(7), one);
}

// Ids entered ahead of their cards change nothing until the put, where the first card entered
// holds a repeated id; a put that brings other parts, or comes after the model changed, and
// ids of one kind in two puts are refused. Cards placed without ids while the puts go in move
// the put's slots on, and the leading lines go in front of the part's first card.
TEST(Put, IdsEnteredAheadOfTheirCards) {
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n");
  std::vector<Card> cards;
  for (const char* text : {"7 0 -2\n", "7 0 -1\n", "c x\n"})
    cards.emplace_back(text, text[0] == 'c' ? CardKind::Comment : CardKind::Cell);
  // Picked out of order: they come in in the order picked.
  std::vector<uint32_t> picks = {1, 2, 0};
  std::vector<Cst::Picked> parts = {{cards, picks}};
  std::vector<std::optional<model::IdRecord>> ids;
  for (uint32_t p : picks)
    ids.push_back(model::index_record(cards[p]));
  std::vector<std::span<const std::optional<model::IdRecord>>> put_ids = {ids};
  std::vector<Model::PutIds> puts = {put_ids, put_ids};
  EXPECT_THROW(Model::Entering(m, puts), std::logic_error);
  puts.pop_back();
  const Model::Entering entering(m, puts);
  EXPECT_EQ(entering.size(IdKind::Cell), 2u);
  EXPECT_EQ(entering.size(IdKind::Surface), 1u);
  EXPECT_EQ(m.index(IdKind::Cell).size(), 1u);

  std::vector<std::string> leading = {"c lead\n"};
  auto put = [&](Model& model, const Model::Entering& ids, std::span<const Cst::Picked> picked,
                 size_t position) {
    Model::Put one{picked, std::span(leading).first(picked.size())};
    return model.put_all(ids, {}, std::span(&one, 1), [&](size_t) {
      model.insert(0, Card("c y\n", CardKind::Comment));
      return position + 1;
    });
  };
  std::vector<uint32_t> two = {1, 2};
  std::vector<Cst::Picked> fewer = {{cards, two}};
  EXPECT_THROW(put(m, entering, fewer, 2), std::logic_error);
  // The ids entered into another model with indices of the same sizes.
  Model other = Model::parse("t\n2 0 -1\n\n1 so 1\n");
  EXPECT_THROW(put(other, entering, parts, 2), std::logic_error);
  EXPECT_EQ(other.cst().to_source(), "t\n2 0 -1\n\n1 so 1\n");
  // The model changed after the ids entered: a cell added, or one id left and another entered,
  // which gives the index its size again.
  for (bool swap : {false, true}) {
    Model changed = m;
    const Model::Entering ahead(changed, puts);
    changed.insert(2, Card("8 0 -1\n", CardKind::Cell));
    if (swap) changed.remove(1);
    EXPECT_EQ(changed.index(IdKind::Cell).size(), swap ? 1u : 2u);
    EXPECT_THROW(put(changed, ahead, parts, 1), std::logic_error);
    EXPECT_EQ(changed.cst().to_source(),
              swap ? "t\n8 0 -1\n\n1 so 1\n" : "t\n1 0 -1\n8 0 -1\n\n1 so 1\n");
  }
  // A model assigned to after the ids entered is another, even one parsed from the same text.
  {
    Model assigned = m;
    const Model::Entering ahead(assigned, puts);
    assigned = Model::parse(m.cst().to_source());
    EXPECT_THROW(put(assigned, ahead, parts, 1), std::logic_error);
  }

  uint32_t first = put(m, entering, parts, 2).at(0);
  EXPECT_EQ(m.cst().to_source(), "c y\nt\n1 0 -1\nc lead\n7 0 -1\nc x\n7 0 -2\n\n1 so 1\n");
  EXPECT_EQ(m.index(IdKind::Cell).at(1), 1u);
  EXPECT_EQ(m.index(IdKind::Cell).at(7), first);
  m.remove(3);
  EXPECT_EQ(m.index(IdKind::Cell).at(7), first + 2);
}

// Cards removed in one pass hand their ids on as a parse of what stays would give them; a step
// after them that fails leaves the model as it was, cards, ids and READ cards alike.
TEST(RemoveMany, HandsIdsOnAsAParseAndUndoesAFailure) {
  const std::string deck =
      "t\n1 0 -1\n1 0 -2\nread file=a\n1 0 -3\n\n1 so 1\n\nm1 1001 1\nm1 1002 1\nm2 1003 1\n";
  struct Case {
    std::string name;
    std::vector<size_t> gone;
  } cases[] = {
      {"the card the index holds", {4}},
      {"it and the card before", {2, 4}},
      {"every card of an id", {1, 2, 4}},
      {"a card the index does not hold", {1}},
      {"materials, one of them repeated", {9, 10}},
      {"a READ card", {3}},
  };
  auto lookups = [](const Model& m) {
    std::vector<std::string> out;
    for (IdKind k : {IdKind::Cell, IdKind::Surface, IdKind::Material}) {
      std::vector<std::pair<int64_t, std::string>> ids;
      for (auto [id, slot] : m.index(k))
        ids.emplace_back(id, std::string(m.cst().get(slot)->text()));
      std::sort(ids.begin(), ids.end());
      for (const auto& [id, text] : ids)
        out.push_back(std::to_string(id) + " " + text);
    }
    out.push_back(std::to_string(m.read_cards(CardKind::Cell)) + " READ cards");
    return out;
  };
  for (const Case& c : cases) {
    Model m = Model::parse(deck);
    EXPECT_THROW(m.remove_many(c.gone,
                               [&] {
                                 m.insert(0, Card("c added\n", CardKind::Comment));
                                 throw std::runtime_error("a later step failed");
                               }),
                 std::runtime_error)
        << c.name;
    EXPECT_EQ(m.cst().to_source(), deck) << c.name;
    EXPECT_EQ(lookups(m), lookups(Model::parse(deck))) << c.name;
    m.remove_many(c.gone);
    EXPECT_EQ(lookups(m), lookups(Model::parse(m.cst().to_source()))) << c.name;
  }
}

// A digest of everything the parse decides.
std::string digest(const Model& m) {
  std::ostringstream out;
  for (const Diagnostic& d : m.diagnostics())
    out << d.message << '|' << d.card.value_or(~0u) << '|' << d.start << '|' << d.end << '|'
        << static_cast<int>(d.severity) << '\n';
  for (IdKind k : {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform}) {
    std::vector<std::pair<int64_t, uint32_t>> entries(m.index(k).begin(), m.index(k).end());
    std::sort(entries.begin(), entries.end());
    for (auto [id, slot] : entries)
      out << static_cast<int>(k) << ':' << id << '=' << slot << '\n';
  }
  return out.str();
}

// More than 100,000 cards, with duplicate ids across chunk boundaries and problems everywhere.
std::string large_deck() {
  std::string s = "large\n";
  for (int i = 0; i < 80000; ++i)
    s += std::to_string(i % 70000 + 1) + (i % 97 ? " 0 -1 imp:n=1\n" : " 0 -1 imp:n=-1 !x\n");
  s += "\n";
  for (int i = 0; i < 30000; ++i)
    s += std::to_string(i % 25000 + 1) + (i % 89 ? " so 5\n" : " so\n");
  s += "\n";
  for (int i = 0; i < 5000; ++i)
    s += "m" + std::to_string(i % 4000 + 1) + " 1001 1\n";
  return s;
}

// The digest of a parse in a fresh process whose pool has the size `size` asks for; the child
// fails unless its pool really has one worker (`many` false) or more than one (`many` true).
std::string digest_apart(const std::string& text, const char* size, bool many) {
  return test::text_apart("digest", size, many, [&] { return digest(Model::parse(text)); });
}

TEST(ParseDeathTest, OneWorkerGivesWhatManyGive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (tbb::info::default_concurrency() < 2)
    GTEST_SKIP() << "one processor to run on: no pool of many workers";
  std::string text = large_deck();
  std::string one = digest_apart(text, "1", false);
  EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 2000);
  EXPECT_EQ(digest_apart(text, "7", true), one);
}

// Above the chunking threshold too, every repeated id is noted once, in document order, naming
// the later card, which the index then holds.
TEST(Parse, LargeDeckNotesRepeatsInDocumentOrder) {
  Model m = Model::parse(large_deck());
  // Slots follow the document: the title, 80,000 cells, a blank line, 30,000 surfaces, a blank
  // line, 5,000 materials.
  constexpr uint32_t kCells = 1, kSurfaces = 80002, kMaterials = 110003;
  std::vector<std::pair<std::string, uint32_t>> want, got;
  for (uint32_t i = 70000; i < 80000; ++i)
    want.push_back({"duplicate cell id " + std::to_string(i - 69999), kCells + i});
  for (uint32_t i = 25000; i < 30000; ++i)
    want.push_back({"duplicate surface id " + std::to_string(i - 24999), kSurfaces + i});
  for (uint32_t i = 4000; i < 5000; ++i)
    want.push_back({"duplicate material id " + std::to_string(i - 3999), kMaterials + i});
  ASSERT_GT(m.diagnostics().size(), want.size());
  for (size_t k = 0; k <= want.size(); ++k)
    got.push_back({m.diagnostics()[k].message, m.diagnostics()[k].card.value_or(~0u)});
  EXPECT_FALSE(got.back().first.starts_with("duplicate"));
  got.pop_back();
  // The first difference only: a whole list of 16,000 would drown it.
  auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (g != got.end())
    ADD_FAILURE() << "at " << g - got.begin() << ": " << g->first << " on slot " << g->second
                  << ", want " << w->first << " on slot " << w->second;
  EXPECT_EQ(m.index(IdKind::Cell).at(1), kCells + 70000);
  EXPECT_EQ(m.index(IdKind::Cell).at(70000), kCells + 69999);
  EXPECT_EQ(m.index(IdKind::Surface).at(1), kSurfaces + 25000);
  EXPECT_EQ(m.index(IdKind::Surface).at(25000), kSurfaces + 24999);
  EXPECT_EQ(m.index(IdKind::Material).at(4000), kMaterials + 3999);
  EXPECT_EQ(m.index(IdKind::Material).size(), 4000u);
}

// Above the chunking threshold a chunk may start among the rows of a table or among cards
// without a name: it reads them as the cards before it say.
TEST(Parse, LargeDeckTellsTableRowsFromCardsWithoutName) {
  std::string text = "t\n1 0 -1\n\n1 so 5\n\nnps 1\n";
  for (int i = 0; i < 60000; ++i)
    text += "  1 2\n";
  text += "#  imp:n\n";
  for (int i = 0; i < 60000; ++i)
    text += "1 1\n";
  text += "nps 1\n  3 1\n";
  Model m = Model::parse(text);
  // Slots follow the document: the stray cards from 6 on, the last card after the table.
  std::vector<uint32_t> want, got;
  for (uint32_t slot = 6; slot < 60006; ++slot)
    want.push_back(slot);
  want.push_back(120008);
  for (const Diagnostic& d : m.diagnostics()) {
    EXPECT_EQ(d.code, ErrorCode::NoDataName);
    got.push_back(d.card.value_or(~0u));
  }
  EXPECT_EQ(got, want);
}

using test::Corpus;

TEST_F(Corpus, EveryDeckParsesTheSameTwice) {
  for (const std::filesystem::path& path : files) {
    std::string text = test::read_file(path);
    Model a = Model::parse(text);
    for (const Diagnostic& d : a.diagnostics()) {
      ASSERT_LE(d.start, d.end) << path;
      ASSERT_LE(d.end, text.size()) << path;
    }
    EXPECT_EQ(digest(a), digest(Model::parse(text))) << path;
    EXPECT_EQ(a.cst().to_source(), text);
  }
}

}  // namespace
}  // namespace quarvel
