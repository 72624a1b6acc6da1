/*
 * Checks that an edit cache kept across a run of edits never makes the run write text that differs
 * from the same edits made with no cache, even when the model is changed behind the cache's back.
 * Each case parses the same four-cell deck with its own data cards, runs a cached step, then a
 * change that does not see the cache, then a second cached step. It returns the written source.
 * The run with a null cache is the reference. The helpers turn ids into slots, the handles that
 * the edit calls take.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/view.hpp"
#include "edit/cards.hpp"
#include "edit/material_mut.hpp"
#include "ops/merge.hpp"

namespace quarvel {
namespace {

// Slot of material `id` in the material index. MaterialMut and replace_card_text address the card
// by this slot.
uint32_t material(const Model& m, int64_t id) {
  return m.index(IdKind::Material).at(id);
}

// Slot of the data card named `name`. The result of data_card is dereferenced without a check, so
// the card must be in the deck.
uint32_t data_card(const Model& m, std::string_view name) {
  return m.data_card(name)->slot;
}

// Removes cell `id` through edit::remove_card with the given cache, so any per-cell data cards it
// edits are edited through that cache. Comparing with `true` gives the plain bool that a Step
// returns.
bool remove_cell(Model& m, edit::EditCache* cache, int64_t id) {
  return edit::remove_card(m, m.index(IdKind::Cell).at(id), cache) == true;
}

// A cache kept across a run of edits, while something that does not see it changes the model in
// between (an edit without it, a merge, the model set back to a copy): the run writes what
// the same edits write with nothing kept, whatever the cache noted before the change.
TEST(EditCache, AChangeItDidNotSeeLeavesNothingStale) {
  using Step = std::function<bool(Model&, edit::EditCache*)>;
  using Change = std::function<bool(Model&)>;
  // Filled by the table case's first step and read by its outside change. Both lambdas capture it
  // by reference, so the copy outlives the step that takes it.
  std::optional<Model> saved;
  struct {
    const char* name;
    std::string data;
    Step before;
    Change outside;
    Step after;
  } cases[] = {
      {"material entries, card text replaced", "m1 1001 1 8016 2\n",
       [](Model& m, edit::EditCache* c) {
         return edit::MaterialMut{&m, material(m, 1), c}.set_fraction(1, 3).has_value();
       },
       [](Model& m) {
         return edit::replace_card_text(m, material(m, 1), "m1 nlib=80c 8016 2 1001 1").has_value();
       },
       [](Model& m, edit::EditCache* c) {
         return edit::MaterialMut{&m, material(m, 1), c}.set_fraction(1, 7).has_value();
       }},
      {"material entries, an entry removed by an edit without the cache",
       "m1 1001 1 8016 2 92235 3\n",
       [](Model& m, edit::EditCache* c) {
         return edit::MaterialMut{&m, material(m, 1), c}.set_fraction(2, 4).has_value();
       },
       [](Model& m) { return edit::MaterialMut{&m, material(m, 1)}.remove_entry(0).has_value(); },
       [](Model& m, edit::EditCache* c) {
         return edit::MaterialMut{&m, material(m, 1), c}.set_zaid(1, "8017").has_value();
       }},
      {"appended entries, the last taken out", "m1 1001 1\n",
       [](Model& m, edit::EditCache* c) {
         edit::MaterialMut mat{&m, material(m, 1), c};
         return mat.add_entry("8016", 2).has_value() && mat.add_entry("92235", 3).has_value();
       },
       [](Model& m) { return edit::MaterialMut{&m, material(m, 1)}.remove_entry(2).has_value(); },
       [](Model& m, edit::EditCache* c) {
         return edit::MaterialMut{&m, material(m, 1), c}.add_entry("1002", 4).has_value();
       }},
      {"values noted as digits, card rewritten with a repeat", "vol 1 2 3 4\n",
       [](Model& m, edit::EditCache* c) { return remove_cell(m, c, 1); },
       [](Model& m) {
         return edit::replace_card_text(m, data_card(m, "vol"), "vol 2 2r").has_value();
       },
       [](Model& m, edit::EditCache* c) { return remove_cell(m, c, 4); }},
      {"per-cell cards, one merged in", "imp:n 1 2 3 4\n",
       [](Model& m, edit::EditCache* c) { return remove_cell(m, c, 1); },
       [](Model& m) {
         std::vector<Model> others;
         others.push_back(Model::from_data_cards("vol 2 3 4\n"));
         return ops::merge(m, others).has_value();
       },
       [](Model& m, edit::EditCache* c) { return remove_cell(m, c, 3); }},
      {"table rows, the model set back to a copy taken before",
       "#  imp:n  vol\n 1  5\n 1  6\n 1  7\n 1  8\n",
       [&](Model& m, edit::EditCache* c) {
         // The copy is taken before the cached removal. Assigning it back in the outside change
         // undoes that removal while the cache still holds whatever it noted during it.
         saved = m;
         return remove_cell(m, c, 1);
       },
       [&](Model& m) {
         m = *saved;
         return true;
       },
       [](Model& m, edit::EditCache* c) { return remove_cell(m, c, 2); }},
  };
  // Each case parses a fresh model twice, once per run, so the two runs share nothing but the
  // case's steps.
  for (const auto& c : cases) {
    auto run = [&](edit::EditCache* cache) {
      // Four cells, one surface and the case's data cards. With four cells, a step can remove cell
      // 4 or refer to a fourth per-cell entry.
      Model m = Model::parse("t\n1 0 -1\n2 0 -1\n3 0 -1\n4 0 -1\n\n1 so 1\n\n" + c.data);
      EXPECT_TRUE(c.before(m, cache)) << c.name;
      EXPECT_TRUE(c.outside(m)) << c.name;
      EXPECT_TRUE(c.after(m, cache)) << c.name;
      return m.cst().to_source();
    };
    // A new cache per case, so nothing a case notes carries into the next one.
    edit::EditCache cache;
    // The cached run is called first. Each run returns its full written text, so any stale entry
    // the cache left shows up as a difference.
    EXPECT_EQ(run(&cache), run(nullptr)) << c.name;
  }
}

}  // namespace
}  // namespace quarvel
