/*
 * Tests SurfaceMut's setters for the transform number, the `*` and `+` prefixes, the surface's own
 * id and a single coefficient. Each HandleCase gives a surface card, one edit, and either the card
 * text expected afterwards or the EditError expected. check_case applies the edit to the first
 * surface of a deck that holds a one-cell block and an `nps` data card.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/surface_mut.hpp"
#include "handle_case.hpp"

namespace quarvel {
namespace {

using edit::SurfaceMut;

// Coefficient indices count from zero: in `1 s 0 0 0 4`, set_coeff(1, ...) changes the second
// value. When a shortcut such as `2r` is present, setting any coefficient writes the whole
// expanded list. An index past the expanded count reports no_field. An expanded count the mnemonic
// does not take is refused with the counts, as in `px 5 2r`, which expands to 3 where PX takes 1.
// A shortcut with no value before it is refused as unreadable.
TEST(SurfaceMut, Edits) {
  using test::invalid;
  std::vector<test::HandleCase<SurfaceMut>> cases = {
      // Transform number: rewritten, inserted before the mnemonic, removed with its blanks.
      {"1 px 5", [](SurfaceMut s) { return s.set_transform(3); }, "1 3 px 5\n"},
      {"1 3 px 5", [](SurfaceMut s) { return s.set_transform(12); }, "1 12 px 5\n"},
      {"1 3  px 5", [](SurfaceMut s) { return s.set_transform(std::nullopt); }, "1 px 5\n"},
      {"1 px 5", [](SurfaceMut s) { return s.set_transform(std::nullopt); }, "1 px 5\n"},
      {"1", [](SurfaceMut s) { return s.set_transform(3); }, EditError::no_field()},
      // The `*` and `+` prefixes: one drops the other.
      {"+1 px 5", [](SurfaceMut s) { return s.set_reflective(true); }, "*1 px 5\n"},
      {"* 1 px 5", [](SurfaceMut s) { return s.set_reflective(true); }, "*1 px 5\n"},
      {"* 1 px 5", [](SurfaceMut s) { return s.set_reflective(false); }, "1 px 5\n"},
      {"+1 px 5", [](SurfaceMut s) { return s.set_reflective(false); }, "+1 px 5\n"},
      {"*1 px 5", [](SurfaceMut s) { return s.set_white(true); }, "+1 px 5\n"},
      {"+1 px 5", [](SurfaceMut s) { return s.set_white(false); }, "1 px 5\n"},
      {"*1 px 5", [](SurfaceMut s) { return s.set_white(false); }, "*1 px 5\n"},
      // Own id: the sign stays; an id that no surface can carry is refused.
      {"+1 px 5", [](SurfaceMut s) { return s.set_id(7); }, "+7 px 5\n"},
      {"*1 px 5", [](SurfaceMut s) { return s.set_id(7); }, "*7 px 5\n"},
      {"+1 px 5", [](SurfaceMut s) { return s.set_id(0); },
       invalid("an id must be a positive integer, not 0")},
      {"1 px 5", [](SurfaceMut s) { return s.set_id(-2); },
       invalid("an id must be a positive integer, not -2")},
      {"x px 5", [](SurfaceMut s) { return s.set_id(2); }, EditError::no_field()},
      // One coefficient: in place among plain numbers, the whole list after a shortcut.
      {"1 s 0 0 0 4", [](SurfaceMut s) { return s.set_coeff(1, 2.5); }, "1 s 0 2.5 0 4\n"},
      {"1 s 0 $ c\n     0 0 4", [](SurfaceMut s) { return s.set_coeff(3, 1e-5); },
       "1 s 0 $ c\n     0 0 1e-5\n"},
      {"1 s 0 2r 4", [](SurfaceMut s) { return s.set_coeff(1, 2.5); }, "1 s 0 2.5 0 4\n"},
      {"1 px 5", [](SurfaceMut s) { return s.set_coeff(1, 1); }, EditError::no_field()},
      {"1 px 5 2r", [](SurfaceMut s) { return s.set_coeff(3, 1); }, EditError::no_field()},
      {"1 px 5 2r", [](SurfaceMut s) { return s.set_coeff(0, 1); },
       invalid("PX takes 1 coefficient, not 3")},
      {"1 px 2r", [](SurfaceMut s) { return s.set_coeff(0, 1); },
       invalid("the coefficients cannot be read: `2r` has no value before it")},
  };
  // The card text goes between a one-cell block and an `nps 1` data block, so the surface handle
  // has a complete deck to act on.
  for (const auto& c : cases) {
    Model m = Model::parse("t\n1 0 -1\n\n" + c.card + "\n\nnps 1\n");
    test::check_case(m, test::first_of(m, CardKind::Surface), c);
  }
}

}  // namespace
}  // namespace quarvel
