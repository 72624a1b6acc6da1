#include "python/py/adapt.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "harness.hpp"
#include "python/convert.hpp"

namespace quarvel {
namespace {

using test::Case;
using test::eval;
using test::expect;
using test::raises;
using test::returns;

// The native value of the test class; `alive` counts the values not yet deleted.
struct Probe {
  int64_t n;
  std::shared_ptr<int> alive;
};

std::shared_ptr<int> probes = std::make_shared<int>();

Probe make_probe(int64_t n, std::optional<std::string> label) {
  if (label && label->empty()) throw py::Raise{PyExc_ValueError, "empty label"};
  return {n, probes};
}
py::Ref add(Probe& p, int64_t k) {
  return py::check(PyLong_FromLongLong(p.n + k));
}
py::Ref total(Probe& p) {
  return py::check(PyLong_FromLongLong(p.n));
}
void explode(Probe&) {
  throw std::logic_error("probe exploded");
}
py::Ref get_n(Probe& p) {
  return py::check(PyLong_FromLongLong(p.n));
}
void set_n(Probe& p, int64_t n) {
  p.n = n;
}
std::string probe_repr(Probe& p) {
  return "Probe(" + std::to_string(p.n) + ")";
}
Py_hash_t probe_hash(Probe& p) {
  return p.n;
}
py::Ref make(int64_t n);
py::Ref plus(Probe& p, Probe* other);

PyMethodDef probe_methods[] = {
    py::method<&add, "add", "k">("add($self, k)\n--\n\nAdds k to n."),
    py::method<&total, "total">("total($self)\n--\n\n"),
    py::method<&plus, "plus", "other">("plus($self, other)\n--\n\n"),
    py::method<&explode, "explode">("explode($self)\n--\n\n"),
    py::static_method<&make, "make", "n">("make(n)\n--\n\nA probe holding n."),
    {},
};

PyGetSetDef probe_properties[] = {
    py::property<&get_n, &set_n>("n"),
    py::property<&get_n>("frozen_n", "n, read-only."),
    py::property<&get_n, &set_n, "count">("count"),
    {},
};

const PyType_Slot probe_slots[] = {
    py::constructor<&make_probe, "Probe", "n", "label">(),
    py::repr<&probe_repr>(),
    py::hash<&probe_hash>(),
};

py::Class<Probe> probe_class({
    .name = "quarvel.Probe",
    .doc = "Probe(n, label=None)\n--\n\nA test object.",
    .methods = probe_methods,
    .getset = probe_properties,
    .slots = probe_slots,
});

py::Ref make(int64_t n) {
  return probe_class.wrap({n, probes});
}

}  // namespace
}  // namespace quarvel

template <>
struct quarvel::py::From<quarvel::Probe*> {
  static quarvel::Probe* convert(PyObject* object) { return &quarvel::probe_class.extract(object); }
};

namespace quarvel {
namespace {

py::Ref plus(Probe& p, Probe* other) {
  return py::check(PyLong_FromLongLong(p.n + other->n));
}

py::Class<void> bare_class({.name = "quarvel.Bare", .doc = "No constructor."});

class Adapt : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::define("Probe", py::Ref::borrow(reinterpret_cast<PyObject*>(probe_class.type())));
    test::define("Bare", py::Ref::borrow(reinterpret_cast<PyObject*>(bare_class.type())));
    test::define("PanicException", py::Ref::borrow(py::panic_type()));
  }
};

TEST_F(Adapt, BindsByPositionAndKeyword) {
  const Case cases[] = {
      {"Probe(1).add(2)", returns("3")},
      {"Probe(1).add(k=2)", returns("3")},
      {"Probe(n=1, label='x').total()", returns("1")},
      {"Probe(1, None).total()", returns("1")},
      {"Probe.make(n=4).total()", returns("4")},
      {"Probe(1).add()", raises("TypeError", "*")},
      {"Probe(1).add(1, 2)", raises("TypeError", "*")},
      {"Probe(1).add(j=1)", raises("TypeError", "*")},
      {"Probe(1).add(1, k=1)", raises("TypeError", "*")},
      {"Probe(1).total(5)", raises("TypeError", "*")},
      {"Probe()", raises("TypeError", "*")},
      {"Probe(1).add('2')",
       raises("TypeError", "argument 'k': 'str' object cannot be interpreted as an integer")},
      {"Probe(1, label=2)",
       raises("TypeError", "argument 'label': 'int' object cannot be converted to 'PyString'")},
      {"Probe(1, '')", raises("ValueError", "empty label")},
      {"Probe(1).plus(Probe(2))", returns("3")},
      {"Probe(1).plus(2)",
       raises("TypeError", "argument 'other': 'int' object cannot be converted to 'Probe'")},
      {"Probe(2**63)", raises("OverflowError", "*")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Adapt, PropertiesAndProtocolSlots) {
  const Case cases[] = {
      {"Probe(2).n", returns("2")},
      {"[p.n for p in [Probe(2)] if setattr(p, 'n', 9) is None]", returns("[9]")},
      {"setattr(Probe(1), 'n', 'x')",
       raises("TypeError", "argument 'value': 'str' object cannot be interpreted as an integer")},
      {"delattr(Probe(1), 'n')", raises("AttributeError", "can't delete attribute")},
      {"setattr(Probe(1), 'count', 'x')",
       raises("TypeError", "argument 'count': 'str' object cannot be interpreted as an integer")},
      {"setattr(Probe(1), 'frozen_n', 1)", raises("AttributeError", "*")},
      {"Probe.frozen_n.__doc__", returns("'n, read-only.'")},
      {"Probe.n.__doc__", returns("None")},
      {"repr(Probe(4))", returns("'Probe(4)'")},
      {"hash(Probe(4))", returns("4")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Adapt, ClassShape) {
  const Case cases[] = {
      {"(Probe.__module__, Probe.__name__, Probe.__qualname__)",
       returns("('quarvel', 'Probe', 'Probe')")},
      {"(Probe.__text_signature__, Probe.__doc__)",
       returns("('(n, label=None)', 'A test object.')")},
      {"(Probe.add.__text_signature__, Probe.add.__doc__)",
       returns("('($self, k)', 'Adds k to n.')")},
      {"(Probe.total.__text_signature__, Probe.total.__doc__)", returns("('($self)', None)")},
      {"(Probe.make.__text_signature__, Probe.make.__doc__)",
       returns("('(n)', 'A probe holding n.')")},
      {"(Bare.__text_signature__, Bare.__doc__)", returns("(None, 'No constructor.')")},
      {"Bare()", raises("TypeError", "No constructor defined for Bare")},
      {"Bare(1, x=2)", raises("TypeError", "No constructor defined for Bare")},
      {"type('Sub', (Probe,), {})", raises("TypeError", "*")},
      {"setattr(Probe(1), 'other', 1)", raises("AttributeError", "*")},
      {"hasattr(Probe(1), '__dict__')", returns("False")},
      {"__import__('weakref').ref(Probe(1))", raises("TypeError", "*")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Adapt, InternalFailuresRaisePanicExceptionAndReport) {
  testing::internal::CaptureStderr();
  test::Outcome outcome = eval("Probe(1).explode()");
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome, raises("PanicException", "probe exploded"));
  EXPECT_EQ(report, "quarvel: internal failure (std::logic_error): probe exploded\n");
  EXPECT_EQ(eval("(issubclass(PanicException, Exception), PanicException.__bases__)"),
            returns("(False, (<class 'BaseException'>,))"));
}

// Runs `body` on a new thread that holds the interpreter lock meanwhile.
template <class Body>
void on_other_thread(Body body) {
  PyThreadState* state = PyEval_SaveThread();
  std::thread([&] {
    PyGILState_STATE gil = PyGILState_Ensure();
    body();
    PyGILState_Release(gil);
  }).join();
  PyEval_RestoreThread(state);
}

TEST_F(Adapt, ObjectsAreBoundToTheirThread) {
  test::exec("p = Probe(1)");
  const Case cases[] = {
      {"p.total()",
       raises("PanicException", "quarvel::Probe is unsendable, but sent to another thread")},
      {"p.add(1)",
       raises("PanicException", "quarvel::Probe is unsendable, but sent to another thread")},
      {"p.n", raises("PanicException", "quarvel::Probe is unsendable, but sent to another thread")},
      {"setattr(p, 'n', 3)",
       raises("PanicException", "quarvel::Probe is unsendable, but sent to another thread")},
      {"repr(p)",
       raises("PanicException", "quarvel::Probe is unsendable, but sent to another thread")},
      // An assignment converts its value before it looks at the object.
      {"setattr(p, 'n', 'x')",
       raises("TypeError", "argument 'value': 'str' object cannot be interpreted as an integer")},
      // A method binds its arguments first, then checks the object, then converts.
      {"p.add()", raises("TypeError", "*")},
      {"p.add('x')",
       raises("PanicException", "quarvel::Probe is unsendable, but sent to another thread")},
      {"Probe(5).total()", returns("5")},
  };
  testing::internal::CaptureStderr();
  on_other_thread([&] {
    for (const Case& c : cases)
      expect(c);
  });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(eval("p.total()"), returns("1"));
  test::exec("del p");
}

TEST_F(Adapt, ReleaseOnAnotherThreadKeepsTheValueAndReports) {
  test::exec(
      "import sys\n"
      "seen = []\n"
      "saved_hook = sys.unraisablehook\n"
      "sys.unraisablehook = lambda u: seen.append((type(u.exc_value).__name__, "
      "str(u.exc_value)))\n");
  long before = probes.use_count();
  py::Ref probe = make(1);
  EXPECT_EQ(probes.use_count(), before + 1);
  on_other_thread([&] { probe = py::Ref(); });
  EXPECT_EQ(probes.use_count(), before + 1);  // left allocated
  EXPECT_EQ(eval("seen"), returns("[('RuntimeError', 'quarvel::Probe is unsendable, but is being "
                                  "dropped on another thread')]"));
  test::exec("sys.unraisablehook = saved_hook");

  make(2);  // released on its own thread: deleted
  EXPECT_EQ(probes.use_count(), before + 1);
}

}  // namespace
}  // namespace quarvel
