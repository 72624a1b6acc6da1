// Every deck of the shared corpus through every whole-model operation: validation,
// renumbering and offsetting every kind and back, extracting each universe (and what the
// per-cell cards keep of it), clearing the data cards and merging with a moved copy of itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/range.hpp"
#include "core/readers/surface.hpp"
#include "core/readers/values.hpp"
#include "core/refs/context.hpp"
#include "core/text/ascii.hpp"
#include "core/text/numtext.hpp"
#include "core/text/scan.hpp"
#include "corpus.hpp"
#include "deck_ids.hpp"
#include "doc_order.hpp"
#include "edit/blocks.hpp"
#include "edit/cards.hpp"
#include "edit/edit_cache.hpp"
#include "edit/vectors.hpp"
#include "ops/clear.hpp"
#include "ops/extract.hpp"
#include "ops/interpolate.hpp"
#include "ops/merge.hpp"
#include "ops/renumber.hpp"
#include "ops/validate.hpp"

namespace quarvel {
namespace {

using ops::IdMapping;
using test::Corpus;

constexpr IdKind kIndexed[] = {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform};

std::vector<int64_t> keys(const IdMap& index) {
  std::vector<int64_t> out;
  for (const auto& [id, slot] : index)
    out.push_back(id);
  std::sort(out.begin(), out.end());
  return out;
}

// The model's text parses back to itself with the ids the model's indices hold.
void expect_reparses(const Model& m, const std::string& what) {
  std::string text = m.cst().to_source();
  Model again = Model::parse(text);
  EXPECT_EQ(again.cst().to_source(), text) << what;
  for (IdKind kind : kIndexed)
    EXPECT_EQ(keys(again.index(kind)), keys(m.index(kind)))
        << what << ": " << id_kind_word(kind) << " index";
}

// An id written otherwise than as its plain decimal: `007`, `+5`.
bool unplain(std::string_view text) {
  if (text.starts_with('+')) return true;
  if (text.starts_with('-')) text.remove_prefix(1);
  return text.size() > 1 && text[0] == '0' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A card that may read back otherwise after a renumbering and its inverse: it writes a number
// in a form that is not plain, holds an interpolation (written out when the mapping breaks its
// run), or a reference of the kind that renumbering cannot follow.
bool may_differ(const Card& card, const std::set<uint32_t>& unfollowed) {
  if (unfollowed.contains(card.slot())) return true;
  for (const Token& t : card.tokens()) {
    std::string_view text = card.text().substr(t.start, t.len());
    if (unplain(text) || ops::interp_count(text)) return true;
  }
  return false;
}

// The columns each line of `text` takes: a tab moves to the next multiple of 8, a UTF-8
// character takes one.
std::vector<size_t> line_columns(std::string_view text) {
  std::vector<size_t> out{0};
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      if (i + 1 < text.size()) out.push_back(0);
    } else if (c == '\t') {
      out.back() = (out.back() / 8 + 1) * 8;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++out.back();
    }
  }
  return out;
}

// The most columns a line of `width` may take once lengthened: MCNP reads 80 columns, 128
// since 6.2; a line already past them must grow no longer.
size_t allowed(size_t width) {
  return width <= 80 ? 80 : std::max<size_t>(width, 128);
}

// No line of `moved` is longer than its line in `original` allows, vertical-format rows
// apart, which cannot be continued. A card whose lines were broken is held to its longest.
void expect_within_columns(const Model& original, const Model& moved, const std::string& what) {
  Context context = Context::build(original.cst());
  for (const Card& card : original.cst().cards()) {
    const Card* now = moved.cst().get(card.slot());
    if (!now || now->text() == card.text() || context.vertical.contains(card.slot())) continue;
    std::vector<size_t> before = line_columns(card.text()), after = line_columns(now->text());
    for (size_t i = 0; i < after.size(); ++i) {
      size_t was = before.size() == after.size() ? before[i]
                                                 : *std::max_element(before.begin(), before.end());
      EXPECT_LE(after[i], allowed(was)) << what << ": the card\n"
                                        << card.text() << "is now\n"
                                        << now->text();
    }
  }
}

// The texts of a card's tokens: the same for a card whose lines were only broken.
std::vector<std::string_view> token_texts(const Card& card) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < card.tokens().size(); ++i)
    out.push_back(card.token_text(i));
  return out;
}

// Moves the ids of `kind` by `forward`, checks the result, moves them back by `back` and
// compares each card with the original. Validation moves along with the ids: the moved deck
// has the problems of the original (`problems`) with their ids moved. An offset and back
// writes the deck as it was, byte for byte (the corpus writes every id in plain form), but for
// the lines the move broke, whose tokens are as they were.
void round_trip(const Model& original, const std::vector<Problem>& problems, IdKind kind,
                const IdMapping& forward, const IdMapping& back, const std::string& what) {
  Model m = original;
  std::expected<std::vector<ops::Unfollowed>, ops::Refusal> left =
      ops::renumber_listing(m, kind, forward);
  ASSERT_TRUE(left) << what;
  EXPECT_EQ(*left, ops::unfollowed(original, kind)) << what;
  expect_reparses(m, what);
  EXPECT_EQ(ops::validate(m), test::moved(problems, kind, forward)) << what;
  expect_within_columns(original, m, what);
  std::expected<void, ops::Refusal> returned = ops::renumber(m, kind, back);
  ASSERT_TRUE(returned) << what << " back: " << returned.error().text();
  std::set<uint32_t> unfollowed;
  for (const ops::Unfollowed& u : *left)
    unfollowed.insert(u.slot);
  for (const Card& card : original.cst().cards()) {
    const Card* now = m.cst().get(card.slot());
    ASSERT_NE(now, nullptr) << what;
    bool broken = line_columns(now->text()).size() > line_columns(card.text()).size() &&
                  token_texts(*now) == token_texts(card);
    if (now->text() != card.text() && !broken) {
      EXPECT_TRUE(!forward.delta() && may_differ(card, unfollowed))
          << what << ": the card\n"
          << card.text() << "reads back as\n"
          << now->text();
    }
  }
}

// What the per-cell and per-surface cards of a deck say, card by card in document order: the
// card's name as written, lower case, and its entries, a value each ("J" for a jumped one).
// Cards whose values do not read, or that hold none, are left out, as are those whose entries
// an extraction writes on the cells.
// The columns of a vertical table ("#" for the ids that key its rows) are listed as cards of
// their own. Only the entries of the deck's own cells or surfaces count: no removal takes out
// one past the last card or keyed by an id that names none, and no extraction keeps it.
using CardEntries = std::pair<std::string, std::vector<std::string>>;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return ascii::lower(c); });
  return out;
}

bool written_on_cells(std::string_view name) {
  std::string_view prefix = scan::split_name(name).prefix;
  return prefix == "u" || prefix == "fill" || prefix == "trcl" || prefix == "lat" || prefix == "pd";
}

std::vector<std::string> entries_of(const Card& card, std::span<const uint32_t> words) {
  std::vector<std::string> out;
  std::expected<Expanded, ReadError> values = values::expand(card, words);
  if (values)
    for (const std::optional<double>& v : *values)
      out.push_back(v ? numtext::plain(*v) : "J");
  return out;
}

size_t count_of(const Model& m, bool surfaces) {
  return m.cst().count_before(surfaces ? CardKind::Surface : CardKind::Cell, m.cst().size());
}

void table_entries(const Model& m, std::span<const uint32_t> cards, bool surfaces,
                   std::vector<CardEntries>& out) {
  const Card& header = *m.cst().get(cards.front());
  std::vector<std::vector<size_t>> lines = refs::lines(header);
  std::vector<std::string> names;
  for (size_t i : lines.front()) {
    TokenKind kind = header.tokens()[i].kind;
    if (kind == TokenKind::Word && !refs::after_colon(header, i))
      names.push_back(lower(header.token_text(i)));
    else if (!names.empty() && kind != TokenKind::Star)
      names.back() += lower(header.token_text(i));
  }
  std::vector<std::vector<std::string>> rows;
  for (uint32_t slot : cards) {
    const Card& card = *m.cst().get(slot);
    std::vector<std::vector<size_t>> of_card = refs::lines(card);
    for (size_t l = slot == cards.front() ? 1 : 0; l < of_card.size(); ++l) {
      std::vector<uint32_t> words(of_card[l].begin(), of_card[l].end());
      rows.push_back(entries_of(card, words));
      if (rows.back().empty()) return;
    }
  }
  bool keyed = std::all_of(rows.begin(), rows.end(),
                           [&](const auto& row) { return row.size() == names.size() + 1; });
  if (keyed) {
    names.insert(names.begin(), "#");
    const IdMap& ids = m.index(surfaces ? IdKind::Surface : IdKind::Cell);
    std::erase_if(rows, [&](const auto& row) {
      std::optional<double> key = scan::parse_float(row.front());
      return !key || !ids.contains(static_cast<int64_t>(*key));
    });
  } else {
    rows.resize(std::min(rows.size(), count_of(m, surfaces)));
  }
  for (size_t c = 0; c < names.size(); ++c) {
    if (written_on_cells(names[c])) continue;
    CardEntries& column = out.emplace_back("# " + names[c], std::vector<std::string>{});
    for (const std::vector<std::string>& row : rows)
      column.second.push_back(c < row.size() ? row[c] : "");
  }
}

std::vector<CardEntries> vector_entries(const Model& m) {
  std::vector<CardEntries> out;
  for (uint8_t which : {uint8_t{0}, uint8_t{1}}) {
    std::vector<uint32_t> table;
    auto end_table = [&] {
      if (!table.empty()) table_entries(m, table, which == 1, out);
      table.clear();
    };
    for (const vectors::Target& target : edit::vector_cards(m, which)) {
      if (const auto* vertical = std::get_if<vectors::Target::Vertical>(&target.form)) {
        if (vertical->header) end_table();
        table.push_back(vertical->slot);
        continue;
      }
      end_table();
      const auto& horizontal = std::get<vectors::Target::Horizontal>(target.form);
      const Card& card = *m.cst().get(horizontal.slot);
      if (written_on_cells(data::head(card)->name)) continue;
      std::vector<uint32_t> words;
      for (size_t i : RealTokens(card, {horizontal.first_value, card.tokens().size()}))
        words.push_back(static_cast<uint32_t>(i));
      std::vector<std::string> entries = entries_of(card, words);
      entries.resize(std::min(entries.size(), count_of(m, which == 1)));
      if (!entries.empty()) out.emplace_back(lower(vectors::written_name(card)), entries);
    }
    end_table();
  }
  return out;
}

// `source` without the cell and surface cards whose ids `part` does not hold, taken out one by
// one by the module's removal; none when a removal is refused.
std::optional<Model> without_others(const Model& source, const Model& part) {
  Model m = source;
  std::vector<uint32_t> gone;
  for (const Card& card : m.cst().cards()) {
    std::optional<int64_t> id;
    if (card.kind() == CardKind::Cell)
      id = cell::id(card);
    else if (card.kind() == CardKind::Surface)
      id = surface::layout(card).id;
    else
      continue;
    IdKind kind = card.kind() == CardKind::Cell ? IdKind::Cell : IdKind::Surface;
    if (!id || !part.index(kind).contains(*id)) gone.push_back(card.slot());
  }
  edit::EditCache cache;
  for (uint32_t slot : gone)
    if (!edit::remove_card(m, slot, &cache)) return std::nullopt;
  return m;
}

// Extractions of the deck `text` (each universe, the first three cells and, for a deck under
// 100 kB, each cell) keep on their per-cell and per-surface cards exactly the entries that
// removing every other cell and surface leaves; the number of extractions compared.
size_t expect_as_removals(const std::string& text, const std::string& name) {
  const Model source = Model::parse(text);
  if (edit::vector_cards(source, 0).empty() && edit::vector_cards(source, 1).empty()) return 0;
  size_t compared = 0;
  auto expect_same = [&](const Model& part, const std::string& what) {
    std::optional<Model> removed = without_others(source, part);
    if (!removed) return;
    EXPECT_EQ(vector_entries(part), vector_entries(*removed)) << name << " " << what;
    ++compared;
  };
  for (int64_t u : ops::universe_ids(source))
    expect_same(ops::extract_universe(source, u), "universe " + std::to_string(u));
  std::vector<int64_t> ids = keys(source.index(IdKind::Cell));
  expect_same(ops::extract_cells(source, std::span(ids).first(std::min<size_t>(ids.size(), 3))),
              "the first cells");
  if (text.size() >= 100 * 1024) return compared;
  for (int64_t id : ids)
    expect_same(ops::extract_cells(source, std::vector<int64_t>{id}), "cell " + std::to_string(id));
  return compared;
}

TEST_F(Corpus, ExtractionKeepsWhatRemovalsLeave) {
  size_t compared = 0;
  for (const std::filesystem::path& path : files)
    compared += expect_as_removals(test::read_file(path), path.string());
  EXPECT_GT(compared, 0u);
}

// The same on decks whose per-cell cards the corpus lacks: shortcuts, vertical tables keyed and
// by position, entries past the last cell, surfaces.
TEST(Extraction, KeepsWhatRemovalsLeave) {
  const std::string cells =
      "t\n1 0 -1 u=2\n2 0 -2 fill=2\n3 like 2 but\n4 0 -3 u=3\n5 0 -1 #4\n\n1 so 1\n"
      "2 so 2\n3 so 3\n\n";
  const std::string decks[] = {
      cells + "imp:n 1 3r 0\nvol 1 3i 5\ntmp 1 2m 2m j 4\npwt 1 2 3 4 5 6 7\narea 1 2 3\n",
      cells + "# imp:n vol\n5 1 5\n1 1 1\n4 0 4\n3 1 3\n2 1 2\n",
      cells + "# imp:n u trcl\n1 j j\n      0 2 j\n1 r 1\n1 j j\n0 2 j\n0 0 0\n",
      cells + "# area\n1 5\n3 7\n2 6\n",
  };
  for (const std::string& deck : decks)
    EXPECT_GT(expect_as_removals(deck, deck), 0u);
}

TEST_F(Corpus, EveryDeckThroughEveryOperation) {
  for (const std::filesystem::path& path : files) {
    const std::string name = path.string();
    const Model source = Model::parse(test::read_file(path));
    const std::vector<Problem> problems = ops::validate(source);

    std::mt19937_64 rng(source.cst().size());
    for (IdKind kind : test::kAllKinds) {
      std::string what = name + " " + std::string(id_kind_word(kind));
      ops::RenumberMap map = test::shuffled(test::defined_ids(source, kind), kind, rng);
      ops::RenumberMap back = test::inverse(map);
      round_trip(source, problems, kind, ops::renumber_mapping(std::move(map)),
                 ops::renumber_mapping(std::move(back)), what + " shuffled");
      round_trip(source, problems, kind, ops::offset_mapping(1000), ops::offset_mapping(-1000),
                 what + " offset");
    }

    for (int64_t u : ops::universe_ids(source))
      expect_reparses(ops::extract_universe(source, u), name + " universe " + std::to_string(u));

    Model cleared = source;
    ops::clear_data_cards(cleared);
    expect_reparses(cleared, name + " cleared");

    // The copy's ids move past every id of the deck, so nothing collides once the copy's `M0`,
    // which never moves, is gone; the merge is refused only where the copy's first card of a
    // block would join the deck's last one.
    Model copy = source;
    for (IdKind kind : kIndexed) {
      std::vector<int64_t> ids = test::defined_ids(source, kind);
      int64_t delta = ids.empty() ? 1 : ids.back() + 1;
      ASSERT_TRUE(ops::renumber(copy, kind, ops::offset_mapping(delta))) << name;
    }
    while (copy.index(IdKind::Material).contains(0))
      ASSERT_EQ(edit::remove_card(copy, copy.index(IdKind::Material).at(0)), true) << name;
    std::vector<size_t> expected_sizes;
    for (IdKind kind : kIndexed)
      expected_sizes.push_back(source.index(kind).size() + copy.index(kind).size());
    Model merged = source;
    std::vector<Model> others;
    others.push_back(std::move(copy));
    std::expected<void, MergeError> done = ops::merge(merged, std::move(others));
    if (!done) {
      EXPECT_TRUE(done.error().collisions.empty()) << name << ": " << done.error().text();
      EXPECT_EQ(merged.cst().to_source(), source.cst().to_source()) << name;
      continue;
    }
    expect_reparses(merged, name + " merged");
    EXPECT_EQ(test::card_texts(Model::parse(merged.cst().to_source())), test::card_texts(merged))
        << name << " merged";
    for (size_t k = 0; k < std::size(kIndexed); ++k)
      EXPECT_EQ(merged.index(kIndexed[k]).size(), expected_sizes[k])
          << name << " merged " << id_kind_word(kIndexed[k]);
  }
}

}  // namespace
}  // namespace quarvel
