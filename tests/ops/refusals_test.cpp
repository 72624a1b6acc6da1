/*
 * Checks that each way of refusing work (card edits, reading a transform, renumbering, merging,
 * and references renumbering cannot follow) gives a Fault whose code, optional cause and text
 * match one row of a table. Each helper parses a small deck, runs one operation, expects it to
 * fail and returns its Fault. When the operation succeeds instead, the helper records a test
 * failure and returns a NotFound placeholder, which matches no row's code, so that row also fails
 * on its comparisons. The single test walks the table and calls each row's lambda in turn.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/model/view.hpp"
#include "edit/cards.hpp"
#include "ops/mapping.hpp"
#include "ops/merge.hpp"
#include "ops/renumber.hpp"

namespace quarvel {
namespace {

// A minimal deck of a title, cell 1, surface 1 and an `nps 1` card, with blank lines between its
// blocks; the edit and renumber rows start from it unless a row gives its own deck.
const std::string kDeck = "t\n1 0 -1\n\n1 so 1\n\nnps 1\n";

// Returns the slot of the first card whose text begins with `start`. If none does, it records a
// failure and still returns kNoSlot, so the edit runs on that slot and its refusal is what the row
// compares.
uint32_t slot_of(const Model& m, std::string_view start) {
  for (const Card& card : m.cst().cards())
    if (card.text().starts_with(start)) return card.slot();
  ADD_FAILURE() << "no card starts with " << start;
  return kNoSlot;
}

// The refusal of a card edit on `deck`.
Fault refused(const std::string& deck,
              const std::function<std::expected<uint32_t, EditError>(Model&)>& edit) {
  Model m = Model::parse(deck);
  std::expected<uint32_t, EditError> done = edit(m);
  EXPECT_FALSE(done) << "the edit was not refused";
  // A NotFound placeholder stands in when nothing was refused; no row expects that code, so the
  // mismatch shows in the loop.
  return done ? Fault{ErrorCode::NotFound, {}} : done.error();
}

Fault added(CardKind kind, std::string text, const std::string& deck = kDeck) {
  // `kind` and `text` are captured by reference, and refused calls the lambda before added
  // returns, so they are still live when it runs.
  return refused(deck, [&](Model& m) { return edit::add_card(m, kind, text); });
}

Fault replaced(std::string start, std::string text) {
  // replace_card_text gives std::expected<void>, so the lambda converts it to the uint32_t form
  // refused takes; the 0 only marks success.
  return refused(kDeck, [&](Model& m) -> std::expected<uint32_t, EditError> {
    std::expected<void, EditError> done = edit::replace_card_text(m, slot_of(m, start), text);
    if (!done) return std::unexpected(done.error());
    return 0;
  });
}

// Why the first reference of `kind` that `card` holds cannot be followed.
Fault unread(const std::string& card, IdKind kind) {
  // The card is appended as a data card after a fixed cell and surface block. Only the first
  // reference of `kind` that cannot be followed is returned, so each row's card holds one such
  // reference.
  std::vector<ops::Unfollowed> found =
      ops::unfollowed(Model::parse("t\n1 0 -1\n\n1 so 1\n\n" + card + "\n"), kind);
  EXPECT_FALSE(found.empty()) << card;
  return found.empty() ? Fault{ErrorCode::NotFound, {}} : found.front().reason;
}

Fault renumbered(const std::string& deck, IdKind kind, const ops::IdMapping& mapping) {
  Model m = Model::parse(deck);
  std::expected<void, ops::Refusal> done = ops::renumber(m, kind, mapping);
  // The deck itself goes into the failure message, because different rows give different decks.
  EXPECT_FALSE(done) << deck;
  return done ? Fault{ErrorCode::NotFound, {}} : done.error();
}

Fault merged(const std::string& receiving, const std::string& other) {
  Model m = Model::parse(receiving);
  std::vector<Model> others{Model::parse(other)};
  std::expected<void, MergeError> done = ops::merge(m, others);
  // A merge refusal must carry a `joined` Fault. That inner Fault, not the MergeError around it,
  // is what the row compares, so a refusal without it counts as a failure.
  EXPECT_TRUE(!done && done.error().joined) << other;
  return done || !done.error().joined ? Fault{ErrorCode::NotFound, {}} : *done.error().joined;
}

// Every kind of refusal keeps its code, and the code of a reason it wraps, as fields beside
// the text it always showed.
TEST(Refusals, CarryTheirCodesBesideTheText) {
  const std::string ends =
      "the card before it ends with `&`, so it would read back as part of that card";
  // The largest int64 as text. A cell with this id, offset by 1, leaves the 64-bit range.
  std::string big = std::to_string(std::numeric_limits<int64_t>::max());
  struct {
    const char* name;
    std::function<Fault()> fault;
    ErrorCode code;
    // nullopt for faults that wrap no reason, such as the overflow and non-positive id rows.
    std::optional<ErrorCode> cause;
    std::string text;
  } cases[] = {
      {"a blank line", [] { return added(CardKind::Cell, "2 0 -2\n\nc x"); }, ErrorCode::Refused,
       ErrorCode::BlankLine,
       "it holds a blank line, so its block would read back as ending there: `2 0 -2\n\nc x`"},
      {"a final comment line", [] { return added(CardKind::Cell, "2 0 -2\nc x"); },
       ErrorCode::Refused, ErrorCode::EndsWithComment,
       "it ends with a comment line, which would read back as part of the card after it: "
       "`2 0 -2\nc x`"},
      {"a second card", [] { return added(CardKind::Data, "m2 1001 1\nnps 2"); },
       ErrorCode::Refused, ErrorCode::SecondCard,
       "a line of it starts within the first five columns and the line before it does not end "
       "with `&`, so it would read back as a card of its own: `m2 1001 1\nnps 2`"},
      {"only comments", [] { return replaced("nps", "c x"); }, ErrorCode::Refused,
       ErrorCode::OnlyComments,
       "it holds only comment lines, which would read back as part of the card after it: `c x`"},
      {"after a card ending with &",
       [] { return added(CardKind::Cell, "2 0 -2", "t\n1 0 -1 &\n\n1 so 1\n"); },
       ErrorCode::Refused, ErrorCode::JoinsMarkBefore, ends + ": `2 0 -2`"},
      {"indented past column 5", [] { return added(CardKind::Cell, "      2 0 -2"); },
       ErrorCode::Refused, ErrorCode::JoinsIndented,
       "its first line starts past column 5, so it would read back as part of the card before "
       "it: `2 0 -2`"},
      {"a card that does not read", [] { return added(CardKind::Surface, "8 px 1 2"); },
       ErrorCode::Refused, ErrorCode::OneCoefficient,
       "surface 8: PX takes 1 coefficient, not 2: `8 px 1 2`"},
      {"a card that is only not well formed", [] { return added(CardKind::Surface, "8"); },
       ErrorCode::Refused, ErrorCode::NotWellFormed, "surface 8 is not well formed: `8`"},
      {"a transform that does not read",
       [] {
         // TR2 is given 4 values, a count the expected text names as not accepted; affine's error
         // on it is the Fault compared.
         Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\ntr2 1 2 3 4\n");
         return view::affine(TransformSpec{TransformSpec::Number{2}}, m).error();
       },
       ErrorCode::InTransform, ErrorCode::TransformCount,
       "TR2: a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR "
       "card)"},
      {"an offset past the range",
       [&] {
         // Captures `big` by reference; the lambda is called inside the loop, while `big` is still
         // in scope.
         return renumbered("t\n" + big + " 0 -1\n\n1 so 1\n", IdKind::Cell, ops::offset_mapping(1));
       },
       ErrorCode::IdsOverflow, std::nullopt,
       "cell ids offset by 1 leave the 64-bit range at 9223372036854775807"},
      {"an id moved to zero or below",
       [] { return renumbered(kDeck, IdKind::Surface, ops::offset_mapping(-10)); },
       ErrorCode::IdNotPositive, std::nullopt, "surface 1 would become -9; ids must be positive"},
      {"a merged card joined to the one before",
       [] { return merged("t\n1 0 -1 &\n\n1 so 1\n", "o\n2 0 -2\n"); }, ErrorCode::MergeJoins,
       ErrorCode::JoinsMarkBefore, "cannot merge `2 0 -2`: " + ends},
      {"a shortcut among ids", [] { return unread("f4 1 2ilog 5", IdKind::Cell); },
       ErrorCode::ShortcutIds, std::nullopt,
       "`2ilog` among cell numbers stands for ids it does not write"},
      {"not an id", [] { return unread("cf4 1.3", IdKind::Cell); }, ErrorCode::NotIdNumber,
       std::nullopt, "`1.3` is not a cell number"},
      {"keywords that do not read", [] { return unread("pert1:n cell=3 cell=4", IdKind::Cell); },
       ErrorCode::IdKeywordsUnread, ErrorCode::KeywordTwice,
       "its keywords cannot be read: `CELL` is given twice"},
      {"a shortcut hiding the places",
       [] { return unread("embed3 matcell 1 1 2r 3", IdKind::Cell); }, ErrorCode::HidesIds,
       std::nullopt, "`2r` after `matcell` hides which values are cell numbers"},
      {"a word after an id keyword", [] { return unread("sdef cel=abc", IdKind::Cell); },
       ErrorCode::NotIdAfter, std::nullopt, "`abc` after `cel` is not a cell number"},
      {"ids at unknown places",
       [] { return unread("burn matmod=1 1 2 1 1001 0.5", IdKind::Material); },
       ErrorCode::IdPlacesUnknown, std::nullopt, "the material numbers of `matmod` are not read"},
      {"a T distribution", [] { return unread("sdef cel=d3\nsi3 t 1 2 3", IdKind::Cell); },
       ErrorCode::DistributionIds, std::nullopt,
       "the cell numbers of a `T` distribution are not read"},
      {"a table row of the wrong length", [] { return unread("# u fill\n1 2 3 4", IdKind::Cell); },
       ErrorCode::RowCount, std::nullopt, "a vertical-format row of 4 values under 2 columns"},
      {"a table row with shortcuts",
       [] { return unread("# imp:n u fill trcl\n5 1 2r", IdKind::Universe); },
       ErrorCode::RowShortcuts, std::nullopt,
       "a vertical-format row with shortcuts: its columns are not read"},
  };
  // Code, cause and rendered text are compared apart, so a matching text cannot hide a wrong code
  // or cause.
  for (const auto& c : cases) {
    Fault fault = c.fault();
    EXPECT_EQ(fault.code, c.code) << c.name;
    EXPECT_EQ(fault.cause, c.cause) << c.name;
    EXPECT_EQ(fault.text(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace quarvel
