#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/readers/data.hpp"
#include "read_error_print.hpp"

namespace quarvel {

// Readable failures for table rows.
static void PrintTo(const DataHead& h, std::ostream* os) {
  *os << "name=" << h.name << " number=";
  if (h.number)
    *os << *h.number;
  else
    *os << '-';
  *os << " particles=";
  if (h.particles)
    *os << *h.particles;
  else
    *os << '-';
  *os << " name_token=" << h.name_token << " body_start=" << h.body_start
      << " starred=" << h.starred;
}

namespace {

Card data_card(std::string_view text) {
  return Card(text, CardKind::Data);
}

struct HeadCase {
  std::string_view text;
  std::optional<DataHead> expected;
};

TEST(DataHead, ReadsNameNumberStarAndParticles) {
  const HeadCase cases[] = {
      {"*TR5 0 0 0 30 60 90 120 30 90 90 90 0",
       DataHead{.number = 5, .name = "tr", .name_token = 1, .body_start = 2, .starred = true}},
      {"F4:N 1 2 3", DataHead{.number = 4, .particles = 2, .name = "f", .body_start = 3}},
      {"IMP:N,P 1 1", DataHead{.particles = 2, .name = "imp", .body_start = 3}},
      {"mode n p", DataHead{.name = "mode", .body_start = 1}},
      // A colon without a designator word is dropped.
      {"F4: 1 2", DataHead{.number = 4, .name = "f", .body_start = 2}},
      {"F4:", DataHead{.number = 4, .name = "f", .body_start = 2}},
      {"F4:N", DataHead{.number = 4, .particles = 2, .name = "f", .body_start = 3}},
      {"M10 1001.80c 1", DataHead{.number = 10, .name = "m", .body_start = 1}},
      {"m1x 1001.80c 1", DataHead{.name = "m1x", .body_start = 1}},
      {"FMESH4:N", DataHead{.number = 4, .particles = 2, .name = "fmesh", .body_start = 3}},
      {"tr0", DataHead{.number = 0, .name = "tr", .body_start = 1}},
      {"f-5 1", DataHead{.name = "f-5", .body_start = 1}},
      // A `+` before the name is a prefix, as `*` is: `+F8` is a tally of its own kind.
      {"+F8 1 2", DataHead{.number = 8, .name = "f", .body_start = 1}},
      {"+f18:e 1", DataHead{.number = 18, .particles = 2, .name = "f", .body_start = 3}},
      // Comments and `&` are stepped over.
      {"c lead\n* tr2 $ note\n     : n & \n  7", DataHead{.number = 2,
                                                          .particles = 5,
                                                          .name = "tr",
                                                          .name_token = 2,
                                                          .body_start = 7,
                                                          .starred = true}},
      // No head: nothing, a number, a vertical table, a lone star.
      {"", std::nullopt},
      {"c only a comment", std::nullopt},
      {"1 2 3", std::nullopt},
      {"+1 2", std::nullopt},
      {"+ f4 1", std::nullopt},
      {"#  f4  f14", std::nullopt},
      {"*", std::nullopt},
      {"* 5", std::nullopt},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(data::head(data_card(c.text)), c.expected);
  }
}

struct MaterialCase {
  std::string_view text;
  std::vector<MaterialEntry> entries;
  bool ok;
};

TEST(MaterialEntries, ReadsPairsAndTheKeywordSection) {
  const MaterialCase cases[] = {
      {"m1 1001.80c 2 8016.80c 1 nlib=80c", {{"1001.80c", 2}, {"8016.80c", 1}}, true},
      {"m1 1001.80c 2 8016.80c", {{"1001.80c", 2}}, false},
      {"m1 1001.80c -0.5 8016.80c -0.5", {{"1001.80c", -0.5}, {"8016.80c", -0.5}}, true},
      {"m1 1001.80c 2 gas=1 gas=0", {{"1001.80c", 2}}, false},
      {"m1", {}, true},
      {"m1 nlib=80c PLIB 12p", {}, true},
      {"m1 1001 1.5-1 $ hydrogen\n     8016 & \n  1", {{"1001", 0.15}, {"8016", 1}}, true},
      // A ZAID without fraction before the keywords, or a fraction that does not read.
      {"m1 1001.80c nlib=80c", {}, false},
      {"m1 1001.80c 1r 8016 1", {}, false},
      {"m1 1001.80c 1 8016 x", {{"1001.80c", 1}}, false},
      // Anything else before the keywords: a stray symbol, a second fraction.
      {"m1 1001 1 ( nlib=80c", {{"1001", 1}}, false},
      {"m1 1001 1 2", {{"1001", 1}}, false},
      // Keywords outside the material list do not read.
      {"m1 1001 1 foo=1", {{"1001", 1}}, false},
  };
  for (const MaterialCase& c : cases) {
    SCOPED_TRACE(c.text);
    Card card = data_card(c.text);
    std::optional<DataHead> head = data::head(card);
    ASSERT_TRUE(head.has_value());
    MaterialEntries read = data::material_entries(card, head->body_start);
    EXPECT_EQ(read.entries, c.entries);
    EXPECT_EQ(read.ok, c.ok);
    EXPECT_EQ(data::material_reads(card, *head), c.ok);
  }
}

// Keywords may stand before, between and after the pairs, as long as none splits a pair: a
// keyword takes the token after it and what follows up to a keyword or the start of a pair.
TEST(MaterialEntries, KeywordsStandAnywhereBetweenPairs) {
  using Keywords = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string_view text;
    std::vector<MaterialEntry> entries;
    std::expected<Keywords, std::string> keywords;
    bool ok;
  };
  const Case cases[] = {
      {"m1 nlib=83c\n     1001 2.0 8016 1.0",
       {{"1001", 2}, {"8016", 1}},
       Keywords{{"nlib", "83c"}},
       true},
      {"m1 1001 2 plib= 80p 8016 1 gas 1 6000 3",
       {{"1001", 2}, {"8016", 1}, {"6000", 3}},
       Keywords{{"plib", "80p"}, {"gas", "1"}},
       true},
      // A keyword's first value is its own, a number after it too unless it starts a pair.
      {"m1 estep 10 1001 2", {{"1001", 2}}, Keywords{{"estep", "10"}}, true},
      {"m1 1001 2 nlib=80c 8016", {{"1001", 2}}, Keywords{{"nlib", "80c 8016"}}, true},
      {"m10 1001 1 nlib = 80c  70c $ libs", {{"1001", 1}}, Keywords{{"nlib", "80c  70c"}}, true},
      // `refc` and `refs` take every number up to the next keyword.
      {"m1 refc 1 2 3 4 nlib=80c 1001 1",
       {{"1001", 1}},
       Keywords{{"refc", "1 2 3 4"}, {"nlib", "80c"}},
       true},
      // A ZAID without its fraction breaks the pairs; the keywords after it still read.
      {"m1 nlib=80c 1001 1 8016", {{"1001", 1}}, Keywords{{"nlib", "80c"}}, false},
      {"m1 1001 1 8016 gas=1 6000 1", {{"1001", 1}}, Keywords{{"gas", "1"}}, false},
      // A word that is no keyword, or a keyword given twice, stops the card reading.
      {"m1 nlib=80c 1001 1 foo=2",
       {{"1001", 1}},
       std::unexpected("`foo` comes before any keyword"),
       false},
      {"m1 nlib=80c 1001 1 NLIB=70c 8016 1",
       {{"1001", 1}},
       std::unexpected("`NLIB` is given twice"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Card card = data_card(c.text);
    data::MaterialRead read = data::read_material(card, data::head(card)->body_start);
    EXPECT_EQ(data::material_entries(card, 1).entries, c.entries);
    EXPECT_EQ(read.ok, c.ok);
    if (!read.keywords) {
      EXPECT_EQ(std::unexpected(read.keywords.error().text()), c.keywords);
      continue;
    }
    Keywords got;
    for (const KeywordEntry& e : *read.keywords)
      got.emplace_back(std::string(e.name), std::string(e.values.text()));
    EXPECT_EQ(got, c.keywords);
  }
}

// The entries own their ZAIDs: an edit of the card, or its end, leaves them as they were read.
TEST(MaterialEntries, OutliveTheCardAndItsEdits) {
  std::optional<Card> card = data_card("m1 1001.80c 2 8016.80c 1");
  MaterialEntries read = data::material_entries(*card, 1);
  card->set_token_text(1, "92235.80c");
  card->splice(0, card->text().size(), "m2 6000 1");
  card.reset();
  EXPECT_EQ(read.entries, (std::vector<MaterialEntry>{{"1001.80c", 2}, {"8016.80c", 1}}));
}

TEST(MaterialEntries, TokensPairZaidWithFraction) {
  Card card = data_card("m5 1001 2 $ h\n     8016 1 nlib=80c");
  EXPECT_EQ(data::material_entry_tokens(card, 1),
            (std::vector<MaterialEntryTokens>{{1, 2}, {4, 5}}));
  EXPECT_EQ(data::material_entry_tokens(card, 99), std::vector<MaterialEntryTokens>{});
}

// The first pairs read as a whole read finds them, however far each step reads, and a reading
// that stopped goes on to the same end: past the run it stopped in (a keyword, a comment, a
// broken pair, a keyword given twice), as well as inside it.
TEST(MaterialEntries, FirstPairsReadOnAsAWholeRead) {
  for (std::string_view text : {
           "m1 1001 1 8016 2 92235 3 94239 4",
           "m1 1001 1 8016 2 $ note\n     92235 3 &\n     94239 4 nlib=80c",
           "m1 1001 1 8016 2 gas=1 92235 3 94239 4 plib=80p",
           "m1 1001 1 8016 2 nlib=80c 92235 3 NLIB=70c 94239 4",
           "m1 1001 1 8016 2 92235 94239 4 6000 1",
           "m1 1001 1 refc 1 2 3 8016 2 92235 3",
           "m1 1001 1 8016 2 foo 92235 3",
           "m1 1001 1 8016 1e-3 92235 2r 94239 4",
           "m1 nlib=80c",
       }) {
    SCOPED_TRACE(text);
    Card card = data_card(text);
    size_t start = data::head(card)->body_start;
    std::vector<MaterialEntryTokens> whole = data::material_entry_tokens(card, start);
    for (size_t count = 0; count <= whole.size() + 1; ++count) {
      data::MaterialPrefix first = data::material_entry_prefix(card, start, count);
      size_t kept = std::min(count, whole.size());
      EXPECT_EQ(first.pairs, std::vector(whole.begin(), whole.begin() + kept)) << count;
      // Only a reading that stopped short of the end may go on.
      if (first.pairs.size() < count) {
        EXPECT_FALSE(first.more) << count;
      }
      for (size_t step = 1; step <= 2; ++step) {
        data::MaterialPrefix on = first;
        for (size_t to = count; on.more; to += step)
          data::read_on(card, start, on, to);
        EXPECT_EQ(on.pairs, whole) << count << " by " << step;
      }
    }
  }
}

// A material long enough to be read on the pool first: its pairs are where a walk of the text
// finds them, through a continuation mark or a keyword in the midst of the pairs and a broken
// pair that ends them, whatever the first reading stops at.
TEST(MaterialEntries, LongRunsReadAsTheirText) {
  constexpr size_t kPairs = 70'000;
  struct Layout {
    size_t at;         // before this pair
    std::string text;  // the words put there
    uint32_t tokens;   // how many tokens they are
  };
  const std::vector<std::vector<Layout>> layouts = {
      {},
      {{66'000, " &\n    ", 1}},
      {{100, " gas 1", 2}, {66'000, " $ note\n     ", 1}, {69'000, " nlib=80c", 3}},
      {{67'000, " 1001 2r", 2}},
  };
  for (const std::vector<Layout>& layout : layouts) {
    std::string text = "m1";
    std::vector<MaterialEntryTokens> expected;
    uint32_t token = 1;
    bool broken = false;
    for (size_t i = 0; i < kPairs; ++i) {
      for (const Layout& l : layout) {
        if (l.at != i) continue;
        text += l.text;
        token += l.tokens;
        broken = broken || l.text.ends_with("2r");
      }
      text += " " + std::to_string(1001 + i % 90'000) + (i % 3 ? " 0.5" : " 1.5e-3");
      if (!broken) expected.push_back({token, token + 1});
      token += 2;
    }
    SCOPED_TRACE(layout.size());
    Card card = data_card(text);
    size_t start = data::head(card)->body_start;
    EXPECT_EQ(data::material_entry_tokens(card, start), expected);
    for (size_t count : {size_t{1}, size_t{65'536}, size_t{66'001}, size_t{69'999}, kPairs}) {
      data::MaterialPrefix first = data::material_entry_prefix(card, start, count);
      size_t kept = std::min(count, expected.size());
      ASSERT_EQ(first.pairs.size(), kept) << count;
      EXPECT_TRUE(std::equal(first.pairs.begin(), first.pairs.end(), expected.begin())) << count;
      data::read_on(card, start, first, SIZE_MAX);
      EXPECT_EQ(first.pairs, expected) << count;
    }
  }
}

std::expected<Affine, ReadError> transform_of(std::string_view text) {
  Card card = data_card(text);
  std::optional<DataHead> head = data::head(card);
  if (!head) throw std::logic_error("no head");
  return data::transform_affine(card, *head);
}

// The map a card gives, or a failure naming its problem.
Affine map_of(std::string_view text) {
  std::expected<Affine, ReadError> map = transform_of(text);
  if (map) return *map;
  ADD_FAILURE() << text << ": " << map.error().text();
  return {};
}

Affine from(std::vector<std::optional<double>> values, bool degrees) {
  std::expected<Affine, ReadError> map = Affine::from_values(values, degrees);
  if (map) return *map;
  ADD_FAILURE() << map.error().text();
  return {};
}

TEST(TransformAffine, BuildsTheMapFromExpandedValues) {
  EXPECT_EQ(map_of("tr1 1 2 3"), (Affine{.translation = {1, 2, 3}}));
  EXPECT_EQ(map_of("tr1"), Affine{});

  // Shortcuts are expanded before the values are counted.
  EXPECT_EQ(map_of("tr1 1 2 3 3r"), from({1, 2, 3, 3, 3, 3}, false));
  const std::nullopt_t J = std::nullopt;
  EXPECT_EQ(map_of("tr1 1 2 3 J 1 6J 1"), from({1, 2, 3, J, 1, J, J, J, J, J, J, 1}, false));

  // A starred card gives its rotation entries in degrees.
  Affine degrees = map_of("*TR5 0 0 0 30 60 90 120 30 90 90 90 0");
  EXPECT_EQ(degrees, from({0, 0, 0, 30, 60, 90, 120, 30, 90, 90, 90, 0}, true));
  EXPECT_NE(degrees, from({0, 0, 0, 30, 60, 90, 120, 30, 90, 90, 90, 0}, false));
  EXPECT_EQ(map_of("*tr1 0 0 0 0 90 90 90 0 90 90 90 0"), Affine{});

  // Trailing jumps leave the map as it is, however many they are.
  EXPECT_EQ(map_of("tr1 1 2 3 67108000j"), (Affine{.translation = {1, 2, 3}}));
  EXPECT_EQ(map_of("tr1 1 2 3 J 60000000J"), (Affine{.translation = {1, 2, 3}}));
}

// Spans are bytes of the card text: the count and the map over the whole card from the name
// on, a value over its own word.
TEST(TransformAffine, ReportsProblemsOverTheirBytes) {
  const std::string count = "; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)";
  const std::pair<std::string_view, Said> cases[] = {
      {"tr1 1 2 3 4 5", {"a transform has 5 values" + count, 0, 13}},
      {"*tr1 1 2 3 4 $ note", {"a transform has 4 values" + count, 1, 19}},
      // Counted before anything is expanded, however long the list would be.
      {"tr1 1 67108000r", {"a transform has 67108001 values" + count, 0, 15}},
      {"tr1 1 2 3 4 67108000j", {"a transform has 4 values" + count, 0, 21}},
      {"tr1 1 2 3 0 0 0", {"the transform's x' axis is zero", 0, 15}},
      {"tr1 1 2 abc", {"`abc` is not a number", 8, 11}},
      {"tr1 1 2 3 2i", {"`2i` must be followed by a number", 10, 12}},
      {"tr1 1 67108864r", {"`67108864r` expands past 67108864 values", 6, 15}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    std::expected<Affine, ReadError> map = transform_of(text);
    ASSERT_FALSE(map.has_value());
    EXPECT_EQ(map.error(), expected);
  }
}

}  // namespace
}  // namespace quarvel
