// Expr as Python sees it, made from a cell's geometry the way the cell handle reads it.

#include <gtest/gtest.h>

#include <string>

#include "core/model/view.hpp"
#include "harness.hpp"
#include "python/convert.hpp"
#include "python/expr.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

using test::Case;
using test::expect;
using test::raises;
using test::returns;

// The tree of the geometry of `1 0 {geometry}`.
Expr expr_of(std::string geometry) {
  // The title line "t" comes first, then the card with cell number 1, a 0 and the geometry; the
  // final newline ends the card, so the geometry is the rest of that line.
  Model m = Model::parse("t\n1 0 " + geometry + "\n");
  // The cell is found by its number 1 in the cell index. geometry_expr yields either the tree or a
  // ReadError.
  std::expected<Expr, ReadError> e = view::Cell{&m, m.index(IdKind::Cell).at(1)}.geometry_expr();
  // Throwing read_error lets the binding raise a Python ReadError, which the `'1 ('` row expects.
  if (!e) throw read_error(e.error());
  return *e;
}

// The string parameter is converted from the single Python argument "geometry", and the Expr
// result is converted back to a Python object.
PyMethodDef expr_of_function = py::function<&expr_of, "expr_of", "geometry">();

class ExprObject : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Defined once per suite in the shared harness namespace, so every test's Python text can call
    // expr_of.
    test::define("expr_of", py::check(PyCFunction_NewEx(&expr_of_function, nullptr, nullptr)));
  }
};

TEST_F(ExprObject, ReadsTheTreeWithPrecedence) {
  // The top node is an 'and' of five operands: two signed surfaces, an 'or' of 3 and 4.2, the
  // complement of cell 5, and a 'not' wrapping the 'and' of 6 and 7. The 'or' keeps its brackets
  // when printed, while '1:2 3' prints without any.
  test::exec("e = expr_of('1 -2 (3:4.2) #5 #(6 7)')");
  const Case cases[] = {
      {"str(e)", returns("'1 -2 (3:4.2) #5 #(6 7)'")},
      {"repr(e)", returns("'Expr(\"1 -2 (3:4.2) #5 #(6 7)\")'")},
      {"e.kind", returns("'and'")},
      {"[o.kind for o in e.operands]",
       returns("['surface', 'surface', 'or', 'complement', 'not']")},
      {"[(o.surface, o.facet, o.cell) for o in e.operands]",
       returns("[(1, None, None), (-2, None, None), (None, None, None), (None, None, 5), "
               "(None, None, None)]")},
      {"[(o.surface, o.facet) for o in e.operands[2].operands]", returns("[(3, None), (4, 2)]")},
      {"[(o.kind, str(o)) for o in e.operands[4].operands]", returns("[('and', '6 7')]")},
      {"(e.operands[0].operands, e.operands[3].operands)", returns("([], [])")},
      {"(e.surface, e.facet, e.cell)", returns("(None, None, None)")},
      {"str(expr_of('1:2 3'))", returns("'1:2 3'")},
      {"str(expr_of('(1:2) 3'))", returns("'(1:2) 3'")},
      {"expr_of('1 (')", raises("ReadError", "*")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(ExprObject, OperandsAreFreshCopies) {
  test::exec(
      "e = expr_of('1 2 3')\n"
      "ops = e.operands\n"
      "ops.clear()\n");
  // After the returned list is cleared, e still has three operands, and two reads give different
  // lists, so each access builds a new list.
  expect({"(len(e.operands), e.operands is e.operands)", returns("(3, False)")});
}

TEST_F(ExprObject, ComparesByValueAndIsUnhashable) {
  test::exec("e = expr_of('1 -2 #(3:4)')");
  const Case cases[] = {
      {"e == expr_of(' 1  -2\\n     #( 3 : 4 )')", returns("True")},
      {"e != expr_of('1 -2 #(3:4)')", returns("False")},
      {"e == expr_of('1 2 #(3:4)')", returns("False")},
      {"e == expr_of('1 -2 #(3:4.1)')", returns("False")},
      {"expr_of('1.1') == expr_of('1.2')", returns("False")},
      {"expr_of('#5') == expr_of('#6')", returns("False")},
      {"expr_of('1 2') == expr_of('1:2')", returns("False")},
      {"expr_of('1 2') == expr_of('1 2 3')", returns("False")},
      {"(e == '1 -2 #(3:4)', e != 1)", returns("(False, True)")},
      {"e < e", raises("TypeError", "*")},
      {"hash(e)", raises("TypeError", "unhashable type: 'quarvel.Expr'")},
  };
  for (const Case& c : cases)
    expect(c);
}

}  // namespace
}  // namespace quarvel
