#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <ostream>
#include <string>
#include <variant>

#include "core/model/model.hpp"
#include "doc_order.hpp"
#include "edit/edit_error.hpp"
#include "refused.hpp"

namespace quarvel::test {

// What an edit should do: the edited card's text afterwards, or the error that refuses it.
using Outcome = std::variant<std::string, EditError, Refused>;

using EditResult = std::expected<void, EditError>;

// The answer whether something was removed is not what these tables look at.
inline EditResult done(const std::expected<bool, EditError>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

// The error against an outcome that refuses.
inline void expect_refusal(const EditError& error, const Outcome& outcome) {
  if (const EditError* want = std::get_if<EditError>(&outcome))
    EXPECT_EQ(error, *want);
  else
    EXPECT_EQ(error, std::get<Refused>(outcome));
}

// One row of a handle's table: a card, an edit through the handle, and its outcome.
template <class Handle>
struct HandleCase {
  std::string card;
  std::function<EditResult(Handle)> edit;
  Outcome outcome;
};

inline bool same_indices(const Model& a, const Model& b) {
  return a.index(IdKind::Cell) == b.index(IdKind::Cell) &&
         a.index(IdKind::Surface) == b.index(IdKind::Surface) &&
         a.index(IdKind::Material) == b.index(IdKind::Material) &&
         a.index(IdKind::Transform) == b.index(IdKind::Transform);
}

// Runs the edit of `c` on the card in `slot` of `model`. A refused edit must leave the deck
// text and the id indices as they were.
template <class Handle>
void check_case(Model& model, uint32_t slot, const HandleCase<Handle>& c) {
  SCOPED_TRACE(c.card);
  Model before = model;
  EditResult result = c.edit(Handle{&model, slot});
  if (const std::string* text = std::get_if<std::string>(&c.outcome)) {
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(model.cst().get(slot)->text(), *text);
    return;
  }
  ASSERT_FALSE(result) << "the edit was not refused";
  expect_refusal(result.error(), c.outcome);
  EXPECT_EQ(model.cst().to_source(), before.cst().to_source());
  EXPECT_TRUE(same_indices(model, before));
}

// The slot of the first card of `kind` in document order.
inline uint32_t first_of(const Model& model, CardKind kind) {
  for (size_t i = 0; i < model.cst().size(); ++i)
    if (test::kinds(model.cst())[i] == kind) return test::order(model.cst())[i];
  ADD_FAILURE() << "no card of the kind";
  return kNoSlot;
}

}  // namespace quarvel::test
