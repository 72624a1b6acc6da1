// Every deck of the shared corpus through every whole-model operation: validation,
// renumbering and offsetting every kind and back, extracting each universe, clearing the data
// cards and merging with a moved copy of itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/context.hpp"
#include "corpus.hpp"
#include "deck_ids.hpp"
#include "doc_order.hpp"
#include "edit/blocks.hpp"
#include "edit/cards.hpp"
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
