#include "python/model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/title.hpp"
#include "harness.hpp"
#include "syntax/pool.hpp"

namespace quarvel {
namespace {

using test::eval;
using test::raises;
using test::returns;

PyMethodDef parse = parse_function();

// A result whose conversion edits the model it came from: it can only when the member's borrow
// has ended before results are converted.
ModelRef peeked;
struct Looked {};

}  // namespace
}  // namespace quarvel

template <>
struct quarvel::py::To<quarvel::Looked> {
  static Ref convert(Looked) {
    edit::set_title(*peeked->write(), "seen");
    return Ref::borrow(Py_True);
  }
};

namespace quarvel {
namespace {

Looked look(const Model&) {
  return {};
}
void touch(Model&) {
  peeked->read();
}

PyMethodDef peek_methods[] = {
    py::method<&look, "Peek.look">(),
    py::method<&touch, "Peek.touch">(),
    {},
};

py::Class<ModelRef> peek_class({
    .name = "quarvel.Peek",
    .doc = "Borrows its model.",
    .methods = peek_methods,
});

TEST(ModelBorrow, EndsBeforeTheResultIsBuilt) {
  peeked = std::make_shared<SharedModel>(Model::parse("t\n"));
  test::define("peek", peek_class.wrap(peeked));
  EXPECT_EQ(eval("peek.look()"), returns("True"));
  EXPECT_EQ(peeked->read()->cst().to_source(), "seen\n");
  // A member that edits holds its model exclusively.
  testing::internal::CaptureStderr();
  EXPECT_EQ(eval("peek.touch()"), raises("PanicException", "already mutably borrowed"));
  testing::internal::GetCapturedStderr();
  test::exec("del peek");
  peeked.reset();
}

// A deck large enough for the parallel paths of parsing and copying.
std::string large_deck() {
  std::string deck = "title\n";
  for (int i = 1; deck.size() < (size_t{3} << 20); ++i)
    deck += std::to_string(i) + " 0 -1 imp:n=1 $ a cell\n";
  return deck + "\n1 so 5\n\nm1 1001 1\n";
}

// The cards of a model parsed from a str hold no Python object: copies of its native model
// outlive the Python objects and are released by workers, which must never touch Python.
TEST(ModelText, CopiesOutliveThePythonObjectsAndAreReleasedOnWorkers) {
  std::string deck = large_deck();
  test::define("parse", py::check(PyCFunction_NewEx(&parse, nullptr, nullptr)));
  test::define("deck", py::unicode(deck));
  test::exec(
      "import tracemalloc\n"
      "tracemalloc.start()\n"
      "m = parse(deck)\n");
  std::vector<Model> copies(2 * pool::workers() + 1,
                            *model_class.extract(test::scope_value("m").get())->read());
  test::exec(
      "del m\n"
      "held = tracemalloc.get_traced_memory()[0]\n"
      "tracemalloc.stop()\n");
  // Nothing of the deck's size is left in the interpreter's memory.
  EXPECT_EQ(eval("held < len(deck) // 8"), returns("True"));

  Model kept = std::move(copies.back());
  copies.pop_back();
  pool::for_each(copies.size(), [&](size_t i) { copies[i] = Model(); });
  EXPECT_EQ(kept.cst().to_source(), deck);
}

}  // namespace
}  // namespace quarvel
