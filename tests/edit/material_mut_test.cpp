#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/view.hpp"
#include "core/readers/data.hpp"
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
  edit::EditCache cache;
  MaterialMut one{&m, m.index(IdKind::Material).at(1), &cache};
  MaterialMut two{&m, m.index(IdKind::Material).at(2), &cache};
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

// How a material card reads: each pair's two words, then each keyword with its value words.
std::vector<std::string> reading(const Card& card) {
  std::optional<DataHead> head = data::head(card);
  if (!head) return {"no head"};
  data::MaterialRead read = data::read_material(card, head->body_start);
  std::vector<std::string> out{read.ok ? "reads" : "unread"};
  for (const MaterialEntryTokens& p : read.pairs)
    out.push_back(std::string(card.token_text(p.zaid)) + " " +
                  std::string(card.token_text(p.fraction)));
  if (!read.keywords) return out;
  for (const KeywordEntry& k : *read.keywords) {
    std::string entry(k.name);
    for (uint32_t w : k.values.word_tokens())
      entry += " " + std::string(card.token_text(w));
    out.push_back(entry);
  }
  return out;
}

// The entries the cache keeps between edits, while they are noted for the card as it is now,
// are the first a fresh read finds; all of them once the reading came to the end.
void expect_noted_entries_hold(const edit::EditCache& cache, const Card& card) {
  const std::optional<edit::EditCache::Entries>& noted = cache.material_entries;
  if (!noted || noted->mark != card.mark()) return;
  std::vector<MaterialEntryTokens> fresh =
      data::material_entry_tokens(card, data::head(card)->body_start);
  const std::vector<MaterialEntryTokens>& kept = noted->read.pairs;
  if (!noted->read.more) {
    EXPECT_EQ(kept, fresh) << card.text();
    return;
  }
  ASSERT_LE(kept.size(), fresh.size()) << card.text();
  EXPECT_EQ(kept, std::vector(fresh.begin(), fresh.begin() + kept.size())) << card.text();
  // The reading goes on where it stopped as a fresh read does.
  data::MaterialPrefix rest = noted->read;
  data::read_on(card, data::head(card)->body_start, rest, SIZE_MAX);
  EXPECT_EQ(rest.pairs, fresh) << card.text();
}

// A run of ZAIDs written and entries taken out of one material reads its entries once: the
// cache keeps them up to date across the edits, and they stay those a fresh read finds.
TEST(MaterialMut, ZaidsAndRemovalsInARowReadTheEntriesOnce) {
  Model m = Model::from_data_cards(
      "m1 1001 1 8016 2 $ first line\n     92235 3 &\n     1002 4 nlib=80c 94239 5\n");
  edit::EditCache cache;
  MaterialMut handle{&m, m.index(IdKind::Material).at(1), &cache};
  const Card& card = *m.cst().get(handle.slot);
  std::vector<std::function<std::expected<void, EditError>()>> edits = {
      [&] { return handle.set_fraction(0, 0.5); }, [&] { return handle.set_zaid(1, "8017"); },
      [&] { return handle.remove_entry(2); },      [&] { return handle.set_zaid(2, "1003"); },
      [&] { return handle.remove_entry(0); },      [&] { return handle.set_zaid(0, "8018.80c"); },
      [&] { return handle.set_fraction(1, 7); },   [&] { return handle.remove_entry(1); },
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    ASSERT_TRUE(edits[i]()) << i;
    const std::optional<edit::EditCache::Entries>& noted = cache.material_entries;
    ASSERT_TRUE(noted && noted->mark == card.mark()) << "entries read again after edit " << i;
    expect_noted_entries_hold(cache, card);
  }
  EXPECT_EQ(card.text(), "m1 8018.80c 2 $ first line\n     &\n     nlib=80c 94239 5\n");
}

// Edits of a long material, each reading only as far as its entry, keep a run's noted entries
// those a fresh read finds: the same edits on a model read afresh each time give the same card,
// through a keyword twice and a broken pair that end the entries, and entries found by ZAID.
TEST(MaterialMut, EditsReadingUpToTheirEntryAgreeWithFreshReads) {
  std::string text = "m1";
  for (int i = 0; i < 3000; ++i)
    text +=
        " " + std::to_string(1001 + i) + (i % 7 ? " 0.5" : " 1e-2") + (i % 500 ? "" : "\n     ");
  text += " nlib=80c 6000 1 NLIB=70c 6001 1\nm2 1002 1 8016 2 8017 3 $ c\n     92235 94239 4\n";
  Model run = Model::from_data_cards(text), fresh = Model::from_data_cards(text);
  edit::EditCache cache;
  auto on = [&](Model& m, uint32_t id, edit::EditCache* c) {
    return MaterialMut{&m, m.index(IdKind::Material).at(id), c};
  };
  using Edit = std::function<std::expected<void, EditError>(MaterialMut)>;
  auto index_of = [](MaterialMut m, const char* zaid) {
    return m.entry_index(zaid).value().value_or(SIZE_MAX);
  };
  const std::vector<std::pair<uint32_t, Edit>> edits = {
      {1, [](MaterialMut m) { return m.set_fraction(3, 0.25); }},
      {1, [](MaterialMut m) { return m.remove_entry(4); }},
      {1, [](MaterialMut m) { return m.set_zaid(2000, "8016.80c"); }},
      {1, [&](MaterialMut m) { return m.set_fraction(index_of(m, "3999"), 7); }},
      {1, [](MaterialMut m) { return m.remove_entry(2998); }},
      {1, [](MaterialMut m) { return m.set_fraction(2998, 1); }},
      {1, [&](MaterialMut m) { return m.remove_entry(index_of(m, "1500")); }},
      {2, [](MaterialMut m) { return m.set_zaid(2, "8018"); }},
      {2, [](MaterialMut m) { return m.set_fraction(3, 1); }},
      {1, [](MaterialMut m) { return m.set_zaid(2990, "1001.80c"); }},
      {1, [](MaterialMut m) { return m.remove_entry(0); }},
      {1, [](MaterialMut m) { return m.set_fraction(1500, 2); }},
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    auto [id, edit] = edits[i];
    std::expected<void, EditError> a = edit(on(run, id, &cache)), b = edit(on(fresh, id, nullptr));
    EXPECT_EQ(a.has_value(), b.has_value()) << i;
    ASSERT_EQ(run.cst().to_source(), fresh.cst().to_source()) << i;
    expect_noted_entries_hold(cache, *run.cst().get(on(run, id, nullptr).slot));
  }
  EXPECT_EQ(on(run, 1, &cache).entry_count().value(), 2997u);
}

// The count of entries, and the entry a ZAID names, taken from those the edits noted hold only
// for the card and text they were noted from.
TEST(MaterialMut, EntryCountFollowsEditsOfEitherMaterial) {
  Model m = Model::from_data_cards("m1 1001 1 8016 2\nm2 1002 1\n");
  edit::EditCache cache;
  MaterialMut one{&m, m.index(IdKind::Material).at(1), &cache};
  MaterialMut two{&m, m.index(IdKind::Material).at(2), &cache};
  auto counts = [&] {
    for (uint32_t slot : {one.slot, two.slot}) {
      view::Material read{&m, slot};
      EXPECT_EQ(read.entry_count(), read.entries().size()) << slot;
      MaterialMut mut{&m, slot, &cache};
      EXPECT_EQ(mut.entry_count(), read.entries().size()) << slot;
      for (const char* zaid : {"1001", " 8016 ", "1002", "92235.80c"})
        EXPECT_EQ(mut.entry_index(zaid).value(), read.entry_index(zaid)) << slot << " " << zaid;
    }
  };
  ASSERT_TRUE(one.set_fraction(0, 3));
  counts();
  ASSERT_TRUE(one.add_entry("92235", 1));
  counts();
  ASSERT_TRUE(two.remove_entry(0));
  counts();
  ASSERT_TRUE(one.remove_entry(1));
  counts();
  ASSERT_TRUE(one.set_zaid(0, "U235"));
  counts();
}

// Each entry of each card written over and taken out: an edit either reads back as the card
// read before with that change, or is refused and leaves the card as it was. The cards mix
// keywords and pairs, `refc` values, comments, continuation marks and a broken pair, where
// a pair taken out or a ZAID written over could make the words around it read otherwise.
TEST(MaterialMut, EntryEditsReadBackAsAskedOrAreRefused) {
  const std::vector<std::string> cards = {
      "m1 1001 1 8016 2 92235 3",
      "m1 nlib=80c 1001 1 8016 2",
      "m1 gas 1 1001 1 8016 2 1 0",
      "m1 1 0 8016.80c 0.1 1002 1",
      "m1 gas 1 2 8016.80c 0.1 1002 1",
      "m1 1001 1 estep 4 2 8016.80c 0.1",
      "m1 1001 1 refc 1 2 3 8016 2",
      "m1 1001 1 8016 2 plib 80p 1002 0.5",
      "m1 1001 1 &\n     8016 2 $ tail\nc lone comment\n     92235 3",
      "m1 1001 1\n     8016 2\n     92235 3 &\n",
      "m1 1001 1 8016 92235 3",
      "m1 1001 1 (8016 2) 92235 3",
  };
  for (const std::string& text : cards) {
    Model base = Model::from_data_cards(text + "\n");
    // `edit` on a copy whose entries are noted, `expect` turning the reading before into the
    // one asked for; the readings are compared when `compared`.
    auto check = [&](const std::string& what, const auto& expect, const auto& edit, bool compared) {
      Model m = base;
      edit::EditCache cache;
      MaterialMut handle{&m, m.index(IdKind::Material).at(1), &cache};
      ASSERT_TRUE(handle.set_fraction(0, 0.5));
      const Card& card = *m.cst().get(handle.slot);
      std::string before(card.text());
      std::vector<std::string> expected = reading(card);
      expect(card, expected);
      std::expected<void, EditError> done = edit(handle);
      SCOPED_TRACE(text + " / " + what);
      if (!done) {
        EXPECT_EQ(card.text(), before);
      } else if (expected[0] == "reads" && compared) {
        EXPECT_EQ(reading(card), expected) << card.text();
      }
      expect_noted_entries_hold(cache, card);
    };
    size_t count = view::Material{&base, base.index(IdKind::Material).at(1)}.entries().size();
    for (size_t entry = 0; entry < count; ++entry) {
      for (std::string_view zaid : {"8017.80c", "U235", "1"}) {
        check(
            "set_zaid " + std::to_string(entry) + " " + std::string(zaid),
            [&](const Card& card, std::vector<std::string>& expected) {
              expected[entry + 1] =
                  std::string(zaid) + " " +
                  std::string(card.token_text(
                      data::material_entry_tokens(card, data::head(card)->body_start)[entry]
                          .fraction));
            },
            [&](MaterialMut& handle) { return handle.set_zaid(entry, zaid); }, zaid != "U235");
      }
      check(
          "remove_entry " + std::to_string(entry),
          [&](const Card&, std::vector<std::string>& expected) {
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(entry) + 1);
          },
          [&](MaterialMut& handle) { return handle.remove_entry(entry); }, true);
    }
  }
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

// Removing the last entry hands the comment lines left at the card's end on as comment cards.
// Placing them can move every card to a larger arena: the removal reads its card anew after it.
// Some count of cards added first fills the arena, whatever room a parse leaves.
TEST(MaterialMut, RemovalThatPlacesCommentCardsReadsItsCardAnew) {
  const std::string deck = "t\n1 0 -1\n\n1 so 1\n\nm1 1001 0.5\nc kept\n     8016 0.5\n";
  for (size_t added = 0; added < 40; ++added) {
    Model m = Model::parse(deck);
    for (size_t i = 0; i < added; ++i)
      m.insert(m.cst().size(), Card("c x\n", CardKind::Comment));
    edit::EditCache cache;
    MaterialMut mat{&m, m.index(IdKind::Material).at(1), &cache};
    ASSERT_TRUE(mat.remove_entry(1));
    std::string expected = "t\n1 0 -1\n\n1 so 1\n\nm1 1001 0.5\nc kept\n";
    for (size_t i = 0; i < added; ++i)
      expected += "c x\n";
    EXPECT_EQ(m.cst().to_source(), expected) << added;
    EXPECT_EQ(mat.entry_count(), 1u) << added;
  }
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
