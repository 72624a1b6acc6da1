/*
 * Tests how Python arguments convert to native types, and how native results and errors come back
 * to Python. It covers integers of each width with their range errors, floats, bools, text, open
 * and fixed-length sequences, tuples, optional values, and card text built from numbers. It also
 * covers ReadError and EditError results turning into Python exceptions. Each echo function turns
 * its converted argument back into text, so a case's result shows what the native side received.
 * The suite registers the functions and a few Python helper classes once, before the tests.
 */
#include "python/convert.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "edit/fmt_num.hpp"
#include "harness.hpp"
#include "python/exceptions.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

using test::Case;
using test::eval;
using test::expect;
using test::raises;
using test::returns;

template <class T>
py::Ref decimal(T value) {
  return py::unicode(std::to_string(value));
}

template <class List>
py::Ref numbers(const List& values) {
  // Joins the numbers with single spaces through fmt_num, with no leading space; an empty sequence
  // gives ''.
  std::string text;
  for (double v : values)
    text += (text.empty() ? "" : " ") + edit::fmt_num(v);
  return py::unicode(text);
}

py::Ref echo_int64(int64_t v) {
  return decimal(v);
}
py::Ref echo_uint64(uint64_t v) {
  return decimal(v);
}
py::Ref echo_int32(int32_t v) {
  return decimal(v);
}
// The range is checked before the call: 256 and -1 raise OverflowError, reported as too large and
// too small.
py::Ref echo_uint8(uint8_t v) {
  return decimal(v);
}
py::Ref echo_double(double v) {
  return py::unicode(edit::fmt_num(v));
}
// Takes only a real bool, so the int 1 is refused.
py::Ref echo_bool(bool v) {
  return py::unicode(v ? "yes" : "no");
}
py::Ref echo_text(std::string v) {
  return py::unicode(v);
}
// Accepts any sequence except str; a set or a generator is not a sequence and is refused.
py::Ref echo_floats(std::vector<double> v) {
  return numbers(v);
}
// Needs exactly three elements; [1, 2] raises ValueError with both lengths.
py::Ref echo_point(std::array<double, 3> v) {
  return numbers(v);
}
// Accepts only a tuple of exactly two elements, so a list is refused even at the right length.
py::Ref echo_pair(std::tuple<int32_t, int32_t> v) {
  return numbers(std::array<double, 2>{double(std::get<0>(v)), double(std::get<1>(v))});
}
// An argument that is left out and one given as None both arrive as nullopt.
py::Ref echo_maybe(std::optional<int64_t> v) {
  return v ? decimal(*v) : py::unicode("none");
}
std::expected<std::string, EditError> card_text(PyObject* v) {
  return value_text(v);
}
py::Ref unreadable(std::string word) {
  // The Python exception's args hold only the message, one item, and none of the other numbers
  // given here.
  throw read_error(ReadError{{ErrorCode::NotANumber, {word}}, 3, 5});
}
// An edit's result as a member returns it: kind 0 to 3 refuse, any other succeeds with 7.
std::expected<int64_t, EditError> edit(int64_t kind, std::string word) {
  // Kinds 0, 1 and 2 use the fixed EditError factories, and kind 3 carries `word` into its
  // message.
  switch (kind) {
    case 0:
      return std::unexpected(EditError::not_found());
    case 1:
      return std::unexpected(EditError::no_field());
    case 2:
      return std::unexpected(EditError::no_block());
    case 3:
      return std::unexpected(EditError(ErrorCode::NotAParameter, {word}));
  }
  // Any other kind succeeds: edit(4, 'x') returns 7.
  return 7;
}

// No terminating entry is needed, since the array is walked by a range-for and never handed to
// Python as a table. The nullptr doc leaves each function without a docstring.
PyMethodDef functions[] = {
    py::function<&echo_int64, "int64", "value">(nullptr),
    py::function<&echo_uint64, "uint64", "value">(nullptr),
    py::function<&echo_int32, "int32", "value">(nullptr),
    py::function<&echo_uint8, "uint8", "value">(nullptr),
    py::function<&echo_double, "double", "value">(nullptr),
    py::function<&echo_bool, "boolean", "value">(nullptr),
    py::function<&echo_text, "text", "value">(nullptr),
    py::function<&echo_floats, "floats", "values">(nullptr),
    py::function<&echo_point, "point", "point">(nullptr),
    py::function<&echo_pair, "pair", "range">(nullptr),
    py::function<&echo_maybe, "maybe", "value=None">(nullptr),
    py::function<&card_text, "card_text", "value">(nullptr),
    py::function<&unreadable, "unreadable", "word">(nullptr),
    py::function<&edit, "edit", "kind, word">(nullptr),
};

class Convert : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (PyMethodDef& f : functions) {
      // Each function is defined under its ml_name, the name given as the second template
      // argument.
      test::define(f.ml_name, py::check(PyCFunction_NewEx(&f, nullptr, nullptr)));
    }
    test::define("ReadError", py::Ref::borrow(read_error_type()));
    // Index converts to an integer only through __index__, and Floaty to a float only through
    // __float__. Text and Int subclass str and int. Chained raises a TypeError whose cause is a
    // KeyError.
    test::exec(
        "class Index:\n"
        "    def __init__(self, n): self.n = n\n"
        "    def __index__(self): return self.n\n"
        "class Floaty:\n"
        "    def __float__(self): return 0.5\n"
        "class Text(str): pass\n"
        "class Int(int): pass\n"
        "class Chained:\n"
        "    def __index__(self): raise TypeError('inner') from KeyError('root')\n");
  }
};

TEST_F(Convert, Integers) {
  // True converts as 1 because bool is an int subclass, and __index__ is accepted, but floats and
  // strings are refused.
  const Case cases[] = {
      {"int64(5)", returns("'5'")},
      {"int64(True)", returns("'1'")},
      {"int64(Index(7))", returns("'7'")},
      {"int64(Int(-3))", returns("'-3'")},
      {"int64(-2**63)", returns("'-9223372036854775808'")},
      {"int64(2**63)", raises("OverflowError", "*")},
      {"int64(1.5)",
       raises("TypeError", "argument 'value': 'float' object cannot be interpreted as an integer")},
      {"int64('3')",
       raises("TypeError", "argument 'value': 'str' object cannot be interpreted as an integer")},
      {"uint64(2**64 - 1)", returns("'18446744073709551615'")},
      {"uint64(-1)", raises("OverflowError", "*")},
      {"int32(-2**31)", returns("'-2147483648'")},
      {"int32(2**31)", raises("OverflowError", "number too large to fit in target type")},
      {"int32(-2**31 - 1)", raises("OverflowError", "number too small to fit in target type")},
      {"uint8(255)", returns("'255'")},
      {"uint8(256)", raises("OverflowError", "number too large to fit in target type")},
      {"uint8(-1)", raises("OverflowError", "number too small to fit in target type")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Convert, FloatsBoolsAndTexts) {
  // double(2) prints as '2' through fmt_num, and a value over the float range raises
  // OverflowError.
  const Case cases[] = {
      {"double(2.5)", returns("'2.5'")},
      {"double(2)", returns("'2'")},
      {"double(Floaty())", returns("'0.5'")},
      {"double(2**1024)", raises("OverflowError", "*")},
      {"double('1')", raises("TypeError", "argument 'value': must be real number, not str")},
      {"boolean(True)", returns("'yes'")},
      {"boolean(False)", returns("'no'")},
      {"boolean(1)",
       raises("TypeError", "argument 'value': 'int' object cannot be converted to 'PyBool'")},
      {"text(' a b ')", returns("' a b '")},
      {"text(Text('sub'))", returns("'sub'")},
      {"text('\\u00e9')", returns("'\u00e9'")},
      {"text(b'x')",
       raises("TypeError", "argument 'value': 'bytes' object cannot be converted to 'PyString'")},
      {"text('\\ud800')", raises("UnicodeEncodeError", "*")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Convert, Sequences) {
  const Case cases[] = {
      {"floats([1, 2.5])", returns("'1 2.5'")},
      {"floats(range(3))", returns("'0 1 2'")},
      {"floats(())", returns("''")},
      {"floats('12')", raises("TypeError", "argument 'values': Can't extract `str` to `Vec`")},
      {"floats({1.0})",
       raises("TypeError", "argument 'values': 'set' object cannot be converted to 'Sequence'")},
      {"floats(x for x in [1])",
       raises("TypeError",
              "argument 'values': 'generator' object cannot be converted to 'Sequence'")},
      {"floats([1, None])",
       raises("TypeError", "argument 'values': must be real number, not NoneType")},
      {"point([1, 2, 3])", returns("'1 2 3'")},
      {"point((0.5, 1, Floaty()))", returns("'0.5 1 0.5'")},
      {"point([1, 2])", raises("ValueError", "expected a sequence of length 3 (got 2)")},
      {"point(5)",
       raises("TypeError", "argument 'point': 'int' object cannot be converted to 'Sequence'")},
      {"pair((1, 2))", returns("'1 2'")},
      {"pair([1, 2])",
       raises("TypeError", "argument 'range': 'list' object cannot be converted to 'PyTuple'")},
      {"pair((1, 2, 3))",
       raises("ValueError", "expected tuple of length 2, but got tuple of length 3")},
      {"pair((1, 2**31))", raises("OverflowError", "number too large to fit in target type")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Convert, OptionalArguments) {
  const Case cases[] = {
      {"maybe()", returns("'none'")},
      {"maybe(None)", returns("'none'")},
      {"maybe(4)", returns("'4'")},
      {"maybe(value=4)", returns("'4'")},
      {"maybe('4')",
       raises("TypeError", "argument 'value': 'str' object cannot be interpreted as an integer")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Convert, ArgumentNameKeepsTheCause) {
  // The argument name is put in front of the inner message, and the exception's cause is kept.
  EXPECT_EQ(eval("int64(Chained())"), raises("TypeError", "argument 'value': inner"));
  // PyException_GetCause returns a new reference, hence steal.
  py::Ref cause = py::Ref::steal(PyException_GetCause(test::last_exception().get()));
  ASSERT_TRUE(cause);
  EXPECT_EQ(py::type_name(cause.get()), "KeyError");
}

TEST_F(Convert, CardText) {
  // Floats take their shortest form: 0.00009 gives '9e-5', 1e15 gives '1e15', and -0.0 keeps its
  // sign. Bools and __index__ objects are refused here, though int64 accepts both.
  const Case cases[] = {
      {"card_text('  1 2 ')", returns("'  1 2 '")},
      {"card_text(Text('w'))", returns("'w'")},
      {"card_text(1)", returns("'1'")},
      {"card_text(-12)", returns("'-12'")},
      {"card_text(Int(7))", returns("'7'")},
      {"card_text(2**63)", raises("OverflowError", "*")},
      {"card_text(True)", raises("TypeError", "expected a str, int or float, not a bool")},
      {"card_text(False)", raises("TypeError", "expected a str, int or float, not a bool")},
      {"card_text(1.0)", returns("'1'")},
      {"card_text(0.0001)", returns("'0.0001'")},
      {"card_text(0.00009)", returns("'9e-5'")},
      {"card_text(1e15)", returns("'1e15'")},
      {"card_text(999999999999999.9)", returns("'999999999999999.9'")},
      {"card_text(-0.0)", returns("'-0'")},
      {"card_text(float('nan'))",
       raises("ValueError", "a card cannot hold nan: MCNP reads only finite numbers")},
      {"card_text(float('-inf'))",
       raises("ValueError", "a card cannot hold -inf: MCNP reads only finite numbers")},
      {"card_text(None)", raises("TypeError", "expected a str, int or float, not NoneType")},
      {"card_text([1])", raises("TypeError", "expected a str, int or float, not list")},
      {"card_text(Index(1))", raises("TypeError", "expected a str, int or float, not Index")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Convert, ReadErrorsCarryTheMessageOnly) {
  // The word shows in backticks; the args check below confirms the message is the only item.
  EXPECT_EQ(eval("unreadable('x')"), raises("ReadError", "`x` is not a number"));
  py::Ref args = py::check(PyObject_GetAttrString(test::last_exception().get(), "args"));
  EXPECT_EQ(PyTuple_Size(args.get()), 1);
  EXPECT_EQ(eval("issubclass(ReadError, ValueError)"), returns("True"));
}

TEST_F(Convert, EditErrorsAreValueErrorsWithTheirText) {
  // Each EditError becomes a ValueError carrying its text, and an empty word leaves two backticks
  // with nothing between them.
  const Case cases[] = {
      {"edit(0, 'x')",
       raises("ValueError", "card is missing or is not the right kind for this edit")},
      {"edit(1, 'x')", raises("ValueError", "the addressed field does not exist on this card")},
      {"edit(2, 'x')",
       raises("ValueError", "the model has no block of this kind to add the card into")},
      {"edit(3, 'x')", raises("ValueError", "`x` is not a cell parameter")},
      {"edit(3, '')", raises("ValueError", "`` is not a cell parameter")},
      {"edit(4, 'x')", returns("7")},
  };
  for (const Case& c : cases)
    expect(c);
  // One argument, the text.
  eval("edit(3, 'why')");
  py::Ref args = py::check(PyObject_GetAttrString(test::last_exception().get(), "args"));
  EXPECT_EQ(PyTuple_Size(args.get()), 1);
}

}  // namespace
}  // namespace quarvel
