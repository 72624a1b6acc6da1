#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "edit/transform_mut.hpp"
#include "handle_case.hpp"

namespace quarvel {
namespace {

using edit::TransformMut;

std::vector<double> upto(size_t n) {
  std::vector<double> out(n);
  std::iota(out.begin(), out.end(), 1.0);
  return out;
}

TEST(TransformMut, Edits) {
  std::vector<test::HandleCase<TransformMut>> cases = {
      // As many plain numbers as values: in place, with what stands between them.
      {"tr1 0 $ c\n     0 &\n 0", [](TransformMut t) { return t.set_values(upto(3)); },
       "tr1 1 $ c\n     2 &\n 3\n"},
      {"tr1 0 0 0", [](TransformMut t) { return t.set_values(std::vector{0.00001, 1.0, -2.5}); },
       "tr1 1e-5 1 -2.5\n"},
      // Any other count, or a shortcut, joins the values; comments between them go.
      {"tr1 0 $ c\n     0 0", [](TransformMut t) { return t.set_values(upto(12)); },
       "tr1 1 2 3 4 5 6 7 8 9 10 11 12\n"},
      {"tr1 0 2r $ c", [](TransformMut t) { return t.set_values(upto(3)); }, "tr1 1 2 3 $ c\n"},
      {"tr1", [](TransformMut t) { return t.set_values(upto(3)); }, "tr1 1 2 3\n"},
      {"tr2*0 0 1", [](TransformMut t) { return t.set_values(upto(3)); }, "tr2 1 2 3\n"},
      {"tr1\n     0 0 0", [](TransformMut t) { return t.set_values({}); }, "tr1\n"},
      // A card without values gets them after its whole head, and no blank for none.
      {"tr1", [](TransformMut t) { return t.set_values({}); }, "tr1\n"},
      {"tr1:n", [](TransformMut t) { return t.set_values(upto(3)); }, "tr1:n 1 2 3\n"},
      // Own id: the star and the letters stay.
      {"*tr3 1 2 3", [](TransformMut t) { return t.set_id(5); }, "*tr5 1 2 3\n"},
      {"TR3 1 2 3", [](TransformMut t) { return t.set_id(0); },
       test::invalid("an id must be a positive integer, not 0")},
      {"tr3 1 2 3", [](TransformMut t) { return t.set_id(-4); },
       test::invalid("an id must be a positive integer, not -4")},
      // Only a TRn card with a number is a transform.
      {"tr 1 2 3", [](TransformMut t) { return t.set_values(upto(3)); }, EditError::not_found()},
      {"m1 1001 1", [](TransformMut t) { return t.set_id(2); }, EditError::not_found()},
  };
  for (const auto& c : cases) {
    Model m = Model::from_data_cards(c.card + "\n");
    test::check_case(m, test::first_of(m, CardKind::Data), c);
  }
}

TEST(TransformMut, AddTransform) {
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n");
  std::expected<TransformMut, EditError> added = edit::add_transform(m, "*tr2 0 0 0");
  ASSERT_TRUE(added) << added.error().text();
  EXPECT_EQ(m.cst().get(added->slot)->text(), "*tr2 0 0 0\n");
  EXPECT_EQ(m.index(IdKind::Transform).at(2), added->slot);

  std::string before = m.cst().to_source();
  EXPECT_EQ(edit::add_transform(m, "m2 1001 1").error(),
            test::invalid("`m2 1001 1` is not a TRn transform card"));
  EXPECT_EQ(m.cst().to_source(), before);
  EXPECT_FALSE(m.index(IdKind::Material).contains(2));
}

}  // namespace
}  // namespace quarvel
