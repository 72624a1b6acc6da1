#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "edit/cell_mut.hpp"
#include "handle_case.hpp"

namespace quarvel {
namespace {

using edit::CellMut;
using test::done;
using test::EditResult;

// The first cell of `cells` is edited; `data` is the data block.
void run(const std::vector<test::HandleCase<CellMut>>& cases, const std::string& data = "nps 1\n") {
  for (const auto& c : cases) {
    Model m = Model::parse("t\n" + c.card + "\n\n1 so 1\n\n" + data);
    test::check_case(m, test::first_of(m, CardKind::Cell), c);
  }
}

const test::Refused kRunsOn = test::invalid(
    "the edit would end the card with `&`, so the card after it would read back as part of it");

TransformSpec inline_spec(std::vector<double> values, bool degrees) {
  return {TransformSpec::Inline{std::move(values), degrees}};
}

TEST(CellMut, Edits) {
  using test::invalid;
  run({
      // Density: written in place; a void cell has none, a LIKE BUT card no token for it.
      {"1 3 -2.7 -1", [](CellMut c) { return c.set_density(0.00001); }, "1 3 1e-5 -1\n"},
      {"1 0 -1", [](CellMut c) { return c.set_density(1); },
       invalid("cell 1 is void, so it has no density: set its material first")},
      {"x 0 -1", [](CellMut c) { return c.set_density(1); },
       invalid("the cell is void, so it has no density: set its material first")},
      {"4 like 2 but u=1", [](CellMut c) { return c.set_density(1); }, EditError::no_field()},
      // Material: void and non-void changes take or give the density too.
      {"1 0 -1", [](CellMut c) { return c.set_material(5); }, "1 5 0 -1\n"},
      {"1 5 -2.7 -1", [](CellMut c) { return c.set_material(0); }, "1 0 -1\n"},
      {"1 3 -2.7 -1", [](CellMut c) { return c.set_material(7); }, "1 7 -2.7 -1\n"},
      {"1 0 -1", [](CellMut c) { return c.set_material(0); }, "1 0 -1\n"},
      {"4 like 2 but u=1", [](CellMut c) { return c.set_material(0); }, EditError::no_field()},
      // A number written over a word that touched its neighbours stands apart from them: joined
      // to the id, it would renumber the cell.
      {"5:-9 -1", [](CellMut c) { return c.set_material(16); }, "5 16 -9 -1\n"},
      {"1 3 (-2.7 -1", [](CellMut c) { return c.set_density(-1); }, "1 3 -1 -2.7 -1\n"},
      {"c:-9 -1", [](CellMut c) { return c.set_material(16); }, "c16 -9 -1\n"},
      // Lattice and universe go through the parameter edits; zero is written, not removed.
      {"1 0 -1", [](CellMut c) { return c.set_lattice(0); }, "1 0 -1 lat=0\n"},
      {"1 0 -1 lat=1 u=2", [](CellMut c) { return c.set_lattice(2); }, "1 0 -1 lat=2 u=2\n"},
      {"1 0 -1 lat=1 u=2", [](CellMut c) { return c.set_lattice(std::nullopt); }, "1 0 -1 u=2\n"},
      {"1 0 -1 lat=1", [](CellMut c) { return c.set_lattice(3); },
       invalid("LAT is 1 (hexahedral), 2 (hexagonal prism) or 0, not 3")},
      {"1 0 -1 u=1", [](CellMut c) { return c.set_universe(0); }, "1 0 -1 u=0\n"},
      {"1 0 -1", [](CellMut c) { return c.set_universe(std::nullopt); }, "1 0 -1\n"},
      // FILL and TRCL replace the whole parameter, star included.
      {"1 0 -1 *fill=2 (0 0 0) u=1",
       [](CellMut c) { return c.set_fill(Fill{Fill::Single{5, std::nullopt}}); },
       "1 0 -1 fill=5 u=1\n"},
      {"1 0 -1 fill=2 u=1", [](CellMut c) { return c.set_fill(std::nullopt); }, "1 0 -1 u=1\n"},
      {"1 0 -1",
       [](CellMut c) {
         Fill::Array array{{FillRange{0, 1}, FillRange{0, 0}, FillRange{0, 0}},
                           {{1, inline_spec({0, 0, 0}, true)}, {2, inline_spec({0, 0, 0}, false)}}};
         return c.set_fill(Fill{array});
       },
       invalid("a FILL cannot mix inline transforms in degrees and cosines")},
      // An inline transform of a value no card reads back is refused, in an array too.
      {"1 0 -1",
       [](CellMut c) {
         Fill::Array array{{FillRange{0, 1}, FillRange{0, 0}, FillRange{0, 0}},
                           {{1, std::nullopt}, {2, inline_spec({0, NAN, 0}, false)}}};
         return c.set_fill(Fill{array});
       },
       invalid("a card cannot hold nan: MCNP reads only finite numbers")},
      {"1 0 -1", [](CellMut c) { return c.set_trcl(inline_spec({INFINITY, 0, 0}, true)); },
       invalid("a card cannot hold inf: MCNP reads only finite numbers")},
      {"1 0 -1", [](CellMut c) { return c.set_trcl(inline_spec({1, 2, 0.5}, true)); },
       "1 0 -1 *trcl=(1 2 0.5)\n"},
      {"1 0 -1 *trcl=(1 2 3) u=1",
       [](CellMut c) { return c.set_trcl(TransformSpec{TransformSpec::Number{4}}); },
       "1 0 -1 trcl=4 u=1\n"},
      {"1 0 -1 trcl=4", [](CellMut c) { return c.set_trcl(inline_spec({1, 2, 3}, false)); },
       "1 0 -1 trcl=(1 2 3)\n"},
      {"1 0 -1 trcl=4", [](CellMut c) { return c.set_trcl(std::nullopt); }, "1 0 -1\n"},
      // Importance of one particle.
      {"1 0 -1 IMP:N=1", [](CellMut c) { return c.set_importance("n", 0.5); },
       "1 0 -1 IMP:N=0.5\n"},
      {"1 0 -1 imp:n=1", [](CellMut c) { return c.set_importance(" p ", 2); },
       "1 0 -1 imp:n=1 imp:p=2\n"},
      {"1 0 -1 imp:n=1 u=1", [](CellMut c) { return c.set_importance("n", std::nullopt); },
       "1 0 -1 u=1\n"},
      {"1 0 -1", [](CellMut c) { return c.set_importance("n", std::nullopt); }, "1 0 -1\n"},
      {"1 0 -1 imp:n,p=1", [](CellMut c) { return c.set_importance("p", 2); },
       invalid("`imp:n,p` sets several particles at once; change it with "
               "set_param(\"imp:n,p\", ...)")},
      // What the reader would refuse is not written: no particle, a negative importance.
      {"1 0 -1 imp:n=1", [](CellMut c) { return c.set_importance("n", -1); },
       invalid("IMP value -1 is negative")},
      {"1 0 -1 imp:n=1", [](CellMut c) { return c.set_importance(" ", 1); },
       invalid("`imp:` is not a cell parameter")},
      // An IMP without particles is passed over, and then the new one conflicts with it.
      {"1 0 -1 imp=1", [](CellMut c) { return c.set_importance("p", 2); },
       invalid("cell 1 already has `imp`: change it with set_param")},
      // Geometry, whole and by term.
      {"1 0 -1 (3:4) u=1", [](CellMut c) { return c.set_geometry(" -1 2 "); }, "1 0 -1 2 u=1\n"},
      {"1 0 u=1", [](CellMut c) { return c.set_geometry("-2"); }, "1 0 -2 u=1\n"},
      {"1 0 -1 u=1", [](CellMut c) { return c.set_geometry("-1\n2 0 -2"); },
       test::invalid("the edit would start a line within the first five columns without a `&` "
                     "before it, so that line would read back as a card of its own")},
      {"1 0 -1", [](CellMut c) { return c.set_geometry("-2 &"); }, kRunsOn},
      {"1 0 -1", [](CellMut c) { return c.set_geometry("-2\nc x"); },
       test::invalid("the edit would end the card with a comment line, which would read back "
                     "as part of the card after it")},
      {"1 0 -1 2", [](CellMut c) { return c.set_geometry_term(1, "3 &"); }, kRunsOn},
      // Emptied, a geometry alone on its line takes the line: a blank line would end the block.
      {"1 0\n     -1 2\n     u=1", [](CellMut c) { return c.set_geometry(" "); },
       "1 0\n     u=1\n"},
      {"1 0\n     -1\n     u=1", [](CellMut c) { return c.set_geometry_term(0, ""); },
       "1 0\n     u=1\n"},
      // Emptied within its line, it takes the blank before it and leaves the one after it.
      {"4 0 1\tIMP:N=2", [](CellMut c) { return c.set_geometry(""); }, "4 0\tIMP:N=2\n"},
      {"1 0 -1 2 3", [](CellMut c) { return c.set_geometry_term(1, " -5 "); }, "1 0 -1 -5 3\n"},
      {"1 0 -1 2 3", [](CellMut c) { return c.set_geometry_term(3, "4"); }, EditError::no_field()},
      {"1 0 -1 2 3 u=1", [](CellMut c) { return c.insert_geometry_term(3, "4"); },
       "1 0 -1 2 3 4 u=1\n"},
      {"1 0 -1 2", [](CellMut c) { return c.insert_geometry_term(0, "#2"); }, "1 0 #2 -1 2\n"},
      {"1 0 u=1", [](CellMut c) { return c.insert_geometry_term(0, "-1"); }, "1 0 -1 u=1\n"},
      {"1 0 -1 2", [](CellMut c) { return c.insert_geometry_term(3, "4"); }, EditError::no_field()},
      // A LIKE n BUT cell has no geometry: one written would read as its last parameter's.
      {"3 like 1 but u=3", [](CellMut c) { return c.set_geometry("-7"); },
       invalid("cell 3 is written LIKE 1 BUT, so it has no geometry of its own: a geometry "
               "written into it would read as part of its last parameter")},
      {"3 like 1 but u=3", [](CellMut c) { return c.insert_geometry_term(0, "-7"); },
       invalid("cell 3 is written LIKE 1 BUT, so it has no geometry of its own: a geometry "
               "written into it would read as part of its last parameter")},
      // Own id: the sign stays; an id that no cell can carry is refused.
      {"+5 0 -1", [](CellMut c) { return c.set_id(9); }, "+9 0 -1\n"},
      {"5 0 -1", [](CellMut c) { return c.set_id(0); },
       invalid("an id must be a positive integer, not 0")},
      {"5 0 -1", [](CellMut c) { return c.set_id(-3); },
       invalid("an id must be a positive integer, not -3")},
      {"x 0 -1", [](CellMut c) { return c.set_id(3); }, EditError::no_field()},
  });
}

// Written text never runs into a number, word or `#` beside it: joined, the term next to it
// (or the density, or a parameter after the geometry) would read as something else.
TEST(CellMut, WrittenTextStandsApart) {
  run({
      {"1 0 -1:2", [](CellMut c) { return c.set_geometry_term(1, "7"); }, "1 0 -1 7 2\n"},
      {"1 3 -1.0(-1 2)", [](CellMut c) { return c.insert_geometry_term(0, "5"); },
       "1 3 -1.0 5 (-1 2)\n"},
      {"1 0 (-1)u=1", [](CellMut c) { return c.insert_geometry_term(3, "5"); }, "1 0 (-1) 5 u=1\n"},
      {"1 0(-1)", [](CellMut c) { return c.set_geometry("5"); }, "1 0 5\n"},
      {"1 0 -1#2", [](CellMut c) { return c.set_geometry_term(0, "5"); }, "1 0 5 #2\n"},
      {"1 0 -1(2)", [](CellMut c) { return c.insert_geometry_term(1, "#3"); }, "1 0 -1 #3 (2)\n"},
      // Removed, a term between two others leaves a blank between them.
      {"1 0 -1:2", [](CellMut c) { return c.set_geometry_term(1, ""); }, "1 0 -1 2\n"},
      // Text that touches only delimiters is written as it was.
      {"1 0 (-1:2)", [](CellMut c) { return c.set_geometry_term(3, "7"); }, "1 0 (-1:7)\n"},
      {"1 0 -1:2", [](CellMut c) { return c.set_geometry_term(1, "(3)"); }, "1 0 -1(3)2\n"},
      // FILL and TRCL written over a parameter without a value end before the one after it.
      {"1 0 -1 fill=u=1", [](CellMut c) { return c.set_fill(Fill{Fill::Single{3, std::nullopt}}); },
       "1 0 -1 fill=3 u=1\n"},
      {"1 0 -1 trcl=u=1",
       [](CellMut c) { return c.set_trcl(TransformSpec{TransformSpec::Number{4}}); },
       "1 0 -1 trcl=4 u=1\n"},
      {"1 0 -1 *trcl=lat=1",
       [](CellMut c) { return c.set_trcl(TransformSpec{TransformSpec::Number{4}}); },
       "1 0 -1 trcl=4 lat=1\n"},
  });
}

TEST(CellMut, DataCardsGivingTheParameter) {
  run({{"1 0 -1", [](CellMut c) { return c.set_universe(2); },
        test::invalid(
            "the `u` data card gives `u` for every cell, and MCNP rejects it on cell 1 too")},
       {"1 0 -1", [](CellMut c) { return c.set_fill(Fill{Fill::Single{2, std::nullopt}}); },
        test::invalid(
            "the `fill` data card gives `fill` for every cell, and MCNP rejects it on a cell "
            "card too")}},
      "u 0\nfill 0\n");
}

}  // namespace
}  // namespace quarvel
