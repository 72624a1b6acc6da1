#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/view.hpp"
#include "doc_order.hpp"
#include "edit/material_mut.hpp"
#include "handle_case.hpp"

namespace quarvel {
namespace {

using edit::MaterialMut;
using test::done;

TEST(MaterialMut, Edits) {
  using test::invalid;
  auto not_a_zaid = [](const std::string& z) {
    return test::invalid("`" + z + "` is not a ZAID (`ZZAAA` with an optional `.lib` suffix)");
  };
  std::vector<test::HandleCase<MaterialMut>> cases = {
      // A new entry goes after the last one, before the keywords, or after the name.
      {"m1 8016.80c 1 nlib=80c", [](MaterialMut m) { return m.add_entry("1001.80c", 0.5); },
       "m1 8016.80c 1 1001.80c 0.5 nlib=80c\n"},
      {"m1 nlib=80c", [](MaterialMut m) { return m.add_entry("1001.80c", 0.5); },
       "m1 1001.80c 0.5 nlib=80c\n"},
      {"m1", [](MaterialMut m) { return m.add_entry("1001.80c", 0.5); }, "m1 1001.80c 0.5\n"},
      {"m1 8016 1", [](MaterialMut m) { return m.add_entry(" 1001 ", 1e-5); },
       "m1 8016 1 1001 1e-5\n"},
      {"m1", [](MaterialMut m) { return m.add_entry("1001.x-y", 1); }, "m1 1001.x-y 1\n"},
      {"m1", [](MaterialMut m) { return m.add_entry(".80c", 1); }, not_a_zaid(".80c")},
      {"m1", [](MaterialMut m) { return m.add_entry("h1", 1); }, not_a_zaid("h1")},
      {"m1", [](MaterialMut m) { return m.add_entry(" ", 1); }, not_a_zaid("")},
      // The suffix may not carry more than one word into the card.
      {"m1", [](MaterialMut m) { return m.add_entry("1001.80c 2", 1); }, not_a_zaid("1001.80c 2")},
      {"m1", [](MaterialMut m) { return m.add_entry("1001.80c\nm2", 1); },
       not_a_zaid("1001.80c\nm2")},
      {"m1 1001 1 8016", [](MaterialMut m) { return m.add_entry("1002", 1); },
       invalid("material 1 has an unreadable entry; fix it first")},
      // Entries appended one after another, and after other edits of the card in between.
      {"m1 1001 1",
       [](MaterialMut m) {
         (void)m.add_entry("8016", 0.5);
         return m.add_entry("1002", 0.25);
       },
       "m1 1001 1 8016 0.5 1002 0.25\n"},
      {"m1 1001 1 8016 2",
       [](MaterialMut m) {
         (void)m.add_entry("1002", 1);
         (void)m.remove_entry(2);
         (void)m.remove_entry(1);
         return m.add_entry("1003", 1);
       },
       "m1 1001 1 1003 1\n"},
      {"m1 1001 1",
       [](MaterialMut m) {
         (void)m.add_entry("8016", 0.5);
         (void)m.set_zaid(1, "8016.80c");
         (void)m.set_keyword("nlib", "80c");
         return m.add_entry("1002", 1);
       },
       "m1 1001 1 8016.80c 0.5 1002 1 nlib=80c\n"},
      // Removing an entry takes its blanks, or its line.
      {"m1 1001 1 8016 2", [](MaterialMut m) { return m.remove_entry(0); }, "m1 8016 2\n"},
      {"m1 1001 1\n     8016 2 gas=1", [](MaterialMut m) { return m.remove_entry(1); },
       "m1 1001 1\n     gas=1\n"},
      {"m1 1001 1 &\nc water\n     8016 2", [](MaterialMut m) { return m.remove_entry(1); },
       "m1 1001 1\n"},
      {"m1 1001 1 8016 2", [](MaterialMut m) { return m.remove_entry(2); },
       invalid("material 1 has 2 entries; there is no entry 2")},
      // Fractions and ZAIDs in place.
      {"m1 1001 1 8016 2", [](MaterialMut m) { return m.set_fraction(1, 0.00001); },
       "m1 1001 1 8016 1e-5\n"},
      {"m1 1001 1", [](MaterialMut m) { return m.set_fraction(1, 1); }, EditError::no_field()},
      {"m1 1001 1", [](MaterialMut m) { return m.set_zaid(0, "U235"); }, "m1 U235 1\n"},
      {"m1 1001 1", [](MaterialMut m) { return m.set_zaid(0, "1002.x-y"); }, "m1 1002.x-y 1\n"},
      {"m1 1001 1", [](MaterialMut m) { return m.set_zaid(1, "1002"); }, EditError::no_field()},
      // A ZAID must be one word on its own.
      {"m1 1001 1", [](MaterialMut m) { return m.set_zaid(0, " 1002"); }, not_a_zaid(" 1002")},
      {"m1 1001 1", [](MaterialMut m) { return m.set_zaid(0, "1002&"); }, not_a_zaid("1002&")},
      {"m1 1001 1", [](MaterialMut m) { return m.set_zaid(0, "1002\nm2"); },
       not_a_zaid("1002\nm2")},
      {"m1 1001 1", [](MaterialMut m) { return m.set_zaid(0, "gas=1"); }, not_a_zaid("gas=1")},
      {"m1 1001 1", [](MaterialMut m) { return m.set_zaid(0, ""); }, not_a_zaid("")},
      // Keywords start at the first word after the entries.
      {"m1 1001 1 nlib=80c", [](MaterialMut m) { return m.set_keyword("NLIB", "70c"); },
       "m1 1001 1 nlib=70c\n"},
      {"m1 1001 1 $ h", [](MaterialMut m) { return m.set_keyword("gas", "1"); },
       "m1 1001 1 gas=1 $ h\n"},
      {"m1 1001 1 nlib=80c gas=1", [](MaterialMut m) { return done(m.remove_keyword("nlib")); },
       "m1 1001 1 gas=1\n"},
      {"m1 1001 1", [](MaterialMut m) { return m.set_keyword("xs", "1"); },
       invalid("`xs` is not one of the keywords given (gas, estep, hstep, nlib, plib, pnlib, "
               "elib, hlib, alib, slib, tlib, dlib, cond, refi, refc, refs)")},
      // Keywords may stand before and between the pairs; every edit reads the card so.
      {"m1 nlib=83c\n     1001 2.0 8016 1.0",
       [](MaterialMut m) { return m.set_keyword("nlib", "80c"); },
       "m1 nlib=80c\n     1001 2.0 8016 1.0\n"},
      {"m1 1001 2 plib= 80p 8016 1", [](MaterialMut m) { return done(m.remove_keyword("plib")); },
       "m1 1001 2 8016 1\n"},
      {"m1 1001 2 plib= 80p 8016 1", [](MaterialMut m) { return m.set_fraction(1, 0.5); },
       "m1 1001 2 plib= 80p 8016 0.5\n"},
      {"m1 1001 2 plib= 80p 8016 1", [](MaterialMut m) { return m.set_zaid(1, "8017"); },
       "m1 1001 2 plib= 80p 8017 1\n"},
      {"m1 1001 2 plib= 80p 8016 1", [](MaterialMut m) { return m.remove_entry(1); },
       "m1 1001 2 plib= 80p\n"},
      {"m1 nlib=83c\n     1001 2.0", [](MaterialMut m) { return m.add_entry("6000", 1); },
       "m1 nlib=83c\n     1001 2.0 6000 1\n"},
      {"m1 nlib=80c 1001 1 foo=2", [](MaterialMut m) { return m.set_keyword("gas", "1"); },
       invalid("the card's keywords cannot be read: `foo` comes before any keyword")},
      // A new entry that would pass column 80 goes onto a line of its own, whole.
      {"m1 1001.80c 0.1 1002.80c 0.1 1003.80c 0.1 1004.80c 0.1 8016.80c 0.1 8017.80c 0.1",
       [](MaterialMut m) { return m.add_entry("92235.80c", 0.5); },
       "m1 1001.80c 0.1 1002.80c 0.1 1003.80c 0.1 1004.80c 0.1 8016.80c 0.1 8017.80c 0.1\n"
       "     92235.80c 0.5\n"},
      {"m1 1001.80c 0.1 1002.80c 0.1 1003.80c 0.1 1004.80c 0.1 8016.80c 0.1 $ water",
       [](MaterialMut m) { return m.add_entry("92235.80c", 0.5); },
       "m1 1001.80c 0.1 1002.80c 0.1 1003.80c 0.1 1004.80c 0.1 8016.80c 0.1\n"
       "     92235.80c 0.5 $ water\n"},
      // Own id: the name keeps its letters.
      {"M1 1001 1", [](MaterialMut m) { return m.set_id(7); }, "M7 1001 1\n"},
      {"m1 1001 1", [](MaterialMut m) { return m.set_id(0); },
       invalid("an id must be a positive integer, not 0")},
      {"m1 1001 1", [](MaterialMut m) { return m.set_id(-1); },
       invalid("an id must be a positive integer, not -1")},
      // Only an Mn card with a number is a material.
      {"mt1 lwtr", [](MaterialMut m) { return m.set_id(2); }, EditError::not_found()},
      {"m 1001 1", [](MaterialMut m) { return m.add_entry("1002", 1); }, EditError::not_found()},
  };
  for (const auto& c : cases) {
    Model m = Model::from_data_cards(c.card + "\n");
    test::check_case(m, test::first_of(m, CardKind::Data), c);
  }
}

// A word written over a ZAID reads as it would in a fresh parse of the deck: the entries end
// there, so the live card has none, just as the saved deck.
// Fractions set one after another on a material whose entries move in between (the entries
// are read once for a run of fractions set on one card): each lands on its entry.
TEST(MaterialMut, FractionsSetInARowFollowTheEditsBetweenThem) {
  Model m = Model::from_data_cards("m1 1001 1 8016 2 nlib=80c\nm2 1002 1\n");
  MaterialMut one{&m, m.index(IdKind::Material).at(1)};
  MaterialMut two{&m, m.index(IdKind::Material).at(2)};
  ASSERT_TRUE(one.set_fraction(1, 0.5));
  ASSERT_TRUE(one.add_entry("92235", 3));
  ASSERT_TRUE(one.set_fraction(2, 4));
  ASSERT_TRUE(one.remove_entry(0));
  ASSERT_TRUE(one.set_fraction(0, 0.25));
  ASSERT_TRUE(two.set_fraction(0, 7));
  ASSERT_TRUE(one.set_keyword("plib", "80p"));
  ASSERT_TRUE(one.set_fraction(1, 5));
  ASSERT_TRUE(one.set_zaid(0, "8017"));
  ASSERT_TRUE(one.set_fraction(0, 6));
  EXPECT_TRUE(m.cst().to_source().ends_with("\nm1 8017 6 92235 5 nlib=80c plib=80p\nm2 1002 7\n"))
      << m.cst().to_source();
}

TEST(MaterialMut, AWrittenZaidIsLexedAgain) {
  Model m = Model::from_data_cards("m1 1001 1 nlib=80c\n");
  uint32_t slot = test::first_of(m, CardKind::Data);
  ASSERT_TRUE((MaterialMut{&m, slot}.set_zaid(0, "U235")));
  Model again = Model::parse(m.cst().to_source());
  Tokens live = m.cst().get(slot)->tokens();
  Tokens fresh = again.cst().get(test::first_of(again, CardKind::Data))->tokens();
  EXPECT_EQ(std::vector<Token>(live.begin(), live.end()),
            std::vector<Token>(fresh.begin(), fresh.end()));
  EXPECT_TRUE((view::Material{&m, slot}.entries().empty()));
}

// Entries added one by one never make a line MCNP would cut short, and read back in order.
TEST(MaterialMut, AddedEntriesKeepWithinEightyColumns) {
  Model m = Model::from_data_cards("m1 1001.80c 1 nlib=80c $ fuel\n");
  MaterialMut handle{&m, test::first_of(m, CardKind::Data)};
  std::vector<MaterialEntry> expected{{"1001.80c", 1}};
  for (int i = 0; i < 300; ++i) {
    std::string zaid = std::to_string(1000 * (i % 99 + 1) + i) + ".80c";
    ASSERT_TRUE(handle.add_entry(zaid, 0.25 + i));
    expected.push_back({zaid, 0.25 + i});
  }
  std::string_view text = m.cst().get(handle.slot)->text();
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    EXPECT_LE(end - at, 80u) << text.substr(at, end - at);
  }
  view::Material read{&m, handle.slot};
  EXPECT_EQ(read.entries(), expected);
  EXPECT_TRUE(read.well_formed());
  EXPECT_TRUE(text.ends_with(" nlib=80c $ fuel\n"));
}

// Entries appended one after another move the card to new memory a few dozen times as it grows,
// not at every entry: each move copies the whole card.
TEST(MaterialMut, AppendedEntriesCopyTheCardAFewTimes) {
  Model m = Model::from_data_cards("m1 1001 1\n");
  MaterialMut handle{&m, test::first_of(m, CardKind::Data)};
  int moved = 0;
  for (int i = 0; i < 2000; ++i) {
    const char* before = m.cst().get(handle.slot)->text().data();
    ASSERT_TRUE(handle.add_entry("8016", 0.5));
    moved += m.cst().get(handle.slot)->text().data() != before;
  }
  EXPECT_LE(moved, 60);
}

TEST(MaterialMut, RemoveKeywordTellsWhetherItWasThere) {
  Model m = Model::from_data_cards("m1 1001 1 gas=1\n");
  MaterialMut handle{&m, test::first_of(m, CardKind::Data)};
  EXPECT_EQ(handle.remove_keyword("nlib"), false);
  EXPECT_EQ(handle.remove_keyword("gas"), true);
}

TEST(MaterialMut, AddMaterial) {
  struct {
    std::string deck, text;
    test::Outcome outcome;
  } cases[] = {
      {"t\n1 0 -1\n\n1 so 1\n\nnps 1\n", "m2 1001 1\n", "m2 1001 1\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n", "M3 8016 1", "M3 8016 1\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nnps 1\n", " mt1 1001 ",
       test::invalid("`mt1 1001` is not an Mn material card")},
      // The deck's last card, given a line break to end before the new card, loses it again.
      {"t\n1 0 -1\n\n1 so 1\n\nnps 1", "mt1 1001",
       test::invalid("`mt1 1001` is not an Mn material card")},
      {"t\n1 0 -1\n\n1 so 1\n\nnps 1", "m1 1001",
       test::invalid("material 1 has an unreadable entry: `m1 1001`")},
      {"t\n1 0 -1\n\n1 so 1\n", "m2 1001 1", EditError::no_block()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Model m = Model::parse(c.deck);
    Model before = m;
    std::expected<MaterialMut, EditError> added = edit::add_material(m, c.text);
    if (!std::holds_alternative<std::string>(c.outcome)) {
      ASSERT_FALSE(added);
      test::expect_refusal(added.error(), c.outcome);
      EXPECT_EQ(m.cst().to_source(), before.cst().to_source());
      EXPECT_TRUE(test::same_indices(m, before));
      continue;
    }
    ASSERT_TRUE(added) << added.error().text();
    EXPECT_EQ(m.cst().get(added->slot)->text(), std::get<std::string>(c.outcome));
    EXPECT_EQ(test::order(m.cst()).back(), added->slot);
  }
}

}  // namespace
}  // namespace quarvel
