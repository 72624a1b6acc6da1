// A handle class written the way the module's handle classes are: its receivers (the model
// borrowed shared or exclusive, then the class's check), one table, and a getter, a method and
// a setter that are plain functions of native values.

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>

#include "core/model/change.hpp"
#include "edit/edit_error.hpp"
#include "harness.hpp"
#include "python/convert.hpp"
#include "python/model.hpp"
#include "python/shared.hpp"

namespace quarvel {
namespace {

using test::Case;
using test::eval;
using test::expect;
using test::raises;
using test::returns;

// What a reading member receives, and what an editing one does.
struct LiveCard {
  // A reference into the model's card store, valid only while the model stays borrowed and the
  // card exists.
  const Card& card;
};
// Keeps the slot rather than a card reference; set_text reads the card again through the Change.
struct CardChange {
  Model& model;
  uint32_t slot;
};

const Card& live(const Model& m, uint32_t slot) {
  const Card* card = m.cst().get(slot);
  // A null card means the slot's card was removed. It is reported as a ValueError, as every row in
  // the dead table expects.
  if (card == nullptr) throw py::Raise{PyExc_ValueError, "the card has been removed"};
  return *card;
}
LiveCard read_card(const Model& m, uint32_t slot) {
  return {live(m, slot)};
}
CardChange edit_card(Model& m, uint32_t slot) {
  // The check alone matters here: the card is discarded and only the model and slot go on.
  live(m, slot);
  return {m, slot};
}

}  // namespace
}  // namespace quarvel

// A LiveCard first parameter makes a member receive the handle through read_card with the model
// borrowed shared; a CardChange parameter goes through edit_card with the model borrowed
// exclusively.
template <>
struct quarvel::py::Receive<quarvel::LiveCard> : quarvel::py::HandleReceiver<&quarvel::read_card> {
};
template <>
struct quarvel::py::Receive<quarvel::CardChange>
    : quarvel::py::HandleReceiver<&quarvel::edit_card> {};

namespace quarvel {
namespace {

std::string text(LiveCard c) {
  return std::string(c.card.text());
}

std::optional<std::string> word(LiveCard c, size_t i) {
  // An index past the last token, such as 99 on the three-token card `1 0 -1`, gives nullopt,
  // which Python sees as None.
  if (i >= c.card.tokens().size()) return std::nullopt;
  return std::string(c.card.token_text(i));
}

std::expected<void, EditError> set_text(CardChange c, std::string text) {
  // The CardUnread error reaches Python as ValueError "the card cannot be read".
  if (text.empty()) return std::unexpected(EditError(ErrorCode::CardUnread));
  Model::Change change(c.model);
  // Replaces the card's whole text, from offset 0 to its present length, inside one Change that is
  // then committed.
  change.splice(c.slot, 0, change.card(c.slot).text().size(), text);
  change.commit();
  return {};
}

// Declared ahead so that `of` can wrap handles before the class object is defined below.
extern py::Class<CardHandle> line_class;

// How the tests make a handle; the module's handles come from the model's lookups.
py::Ref of(ModelArg model, uint32_t slot) {
  // The handle holds the model as well as the slot, which keeps a model reachable only through it
  // alive, as KeepsItsModelAlive checks.
  return line_class.wrap(CardHandle{*model, slot});
}

// The empty entries end each table, as the Python C API requires for method and getset arrays.
PyMethodDef methods[] = {
    py::method<&word, "Line.word", "i">(),
    py::static_method<&of, "Line.of", "model, slot">(),
    {},
};

PyGetSetDef properties[] = {
    py::property<&text, &set_text>("text"),
    {},
};

// No constructor is supplied, so calling Line() raises TypeError.
py::Class<CardHandle> line_class({
    .name = "quarvel.Line",
    .doc = "A test handle onto one card.",
    .methods = methods,
    .getset = properties,
});

PyMethodDef parse = parse_function();

class Handle : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::define("Line", py::Ref::borrow(reinterpret_cast<PyObject*>(line_class.type())));
    test::define("parse", py::check(PyCFunction_NewEx(&parse, nullptr, nullptr)));
  }
};

TEST_F(Handle, ReadsAndEditsThroughTheClassCheck) {
  test::exec(
      "m = parse('t\\n1 0 -1\\n2 0 1\\n\\n1 so 5\\n')\n"
      "line = Line.of(m, 1)\n");
  const Case live[] = {
      {"line.text", returns("'1 0 -1\\n'")},
      {"(line.word(0), line.word(2), line.word(99))", returns("('1', '-1', None)")},
      {"setattr(line, 'text', '1 0 -2\\n')", returns("None")},
      {"(line.text, m.to_source())", returns("('1 0 -2\\n', 't\\n1 0 -2\\n2 0 1\\n\\n1 so 5\\n')")},
      {"setattr(line, 'text', '')", raises("ValueError", "the card cannot be read")},
      {"line.word('x')",
       raises("TypeError", "argument 'i': 'str' object cannot be interpreted as an integer")},
      {"Line.of(5, 1)",
       raises("TypeError", "argument 'model': 'int' object cannot be converted to 'Model'")},
      {"Line.of(m)",
       raises("TypeError", "Line.of() missing 1 required positional argument: 'slot'")},
      {"Line()", raises("TypeError", "No constructor defined for Line")},
  };
  for (const Case& c : live)
    expect(c);

  // Removes slot 1 from outside Python through an exclusive borrow that ends with this statement,
  // before the dead rows run.
  model_class.extract(test::scope_value("m").get())->write()->remove(1);
  // A wrong argument is reported before the failed check.
  const Case dead[] = {
      {"line.text", raises("ValueError", "the card has been removed")},
      {"line.word(0)", raises("ValueError", "the card has been removed")},
      {"setattr(line, 'text', 'x')", raises("ValueError", "the card has been removed")},
      {"line.word('x')",
       raises("TypeError", "argument 'i': 'str' object cannot be interpreted as an integer")},
      {"setattr(line, 'text', 5)",
       raises("TypeError", "argument 'value': 'int' object cannot be converted to 'PyString'")},
  };
  for (const Case& c : dead)
    expect(c);
}

TEST_F(Handle, KeepsItsModelAlive) {
  test::exec("kept = Line.of(parse('t\\n1 0 -1\\n'), 1)");
  EXPECT_EQ(eval("kept.text"), returns("'1 0 -1\\n'"));
}

// A shared borrow may be held twice, but any write while a borrow is live throws py::Panic. Each
// borrow ends with its scope, so the last write succeeds.
TEST(SharedModel, ConflictingBorrowsAreInternalFailures) {
  SharedModel cell(Model::parse("t\n1 0 -1\n"));
  {
    auto first = cell.read();
    auto second = cell.read();
    EXPECT_THROW(cell.write(), py::Panic);
  }
  {
    auto writer = cell.write();
    EXPECT_THROW(cell.read(), py::Panic);
    EXPECT_THROW(cell.write(), py::Panic);
  }
  EXPECT_NO_THROW(cell.write());
}

}  // namespace
}  // namespace quarvel
