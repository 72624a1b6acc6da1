/*
 * Tests the binding layer that exposes native functions and a native value type to Python. It
 * covers argument binding by position and keyword, the interpreter-style messages for calls that
 * do not fit, our own objects as arguments, properties, the repr and hash slots, class attributes,
 * where the value is stored, and how internal failures are reported. Each table of Cases is handed
 * to the harness, which evaluates the Python text and compares the result or the raised type and
 * message. The suite names Probe, Bare, triple and PanicException for the Python snippets once,
 * before any test runs.
 */
#include "python/py/adapt.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "python/convert.hpp"

namespace quarvel {
namespace {

using test::Case;
using test::eval;
using test::expect;
using test::raises;
using test::returns;

// The native value of the test class; `alive` counts the values not yet destroyed.
struct Probe {
  // `n` is what every method reads. `alive` shares the `probes` count, so each live Probe adds one
  // to probes.use_count().
  int64_t n;
  std::shared_ptr<int> alive;
};

// The count shared by every Probe value; tests compare its use_count before and after creating or
// dropping objects.
std::shared_ptr<int> probes = std::make_shared<int>();

// Declared ahead of its definition below so that ProbeArg, `plus`, `sum` and `make` can name it.
extern py::Class<Probe> probe_class;
using ProbeArg = py::Instance<probe_class>;

Probe make_probe(int64_t n, std::optional<std::string> label) {
  // A missing or None label arrives as nullopt; only an empty string is refused, which the
  // Probe(1, '') case checks.
  if (label && label->empty()) throw py::Raise{PyExc_ValueError, "empty label"};
  return {n, probes};
}
int64_t add(const Probe& p, int64_t k) {
  return p.n + k;
}
int64_t total(const Probe& p) {
  return p.n;
}
// `by` may be left out; `offset` must be given but may be None.
int64_t shift(const Probe& p, int64_t k, std::optional<int64_t> by) {
  // `by` defaults to 1 when left out or given as None: shift(2) on Probe(1) gives 1 + 2 * 1 = 3,
  // and shift(2, 3) gives 1 + 2 * 3 = 7.
  return p.n + k * by.value_or(1);
}
std::string scale(const Probe& p, int64_t factor, std::optional<int64_t> offset) {
  // scale(2, 1) on Probe(1) gives 1 * 2 + 1 = 3, returned as the text '3'.
  return offset ? std::to_string(p.n * factor + *offset) : "no offset";
}
int64_t plus(const Probe& p, ProbeArg other) {
  // `other` must convert to a Probe instance; anything else raises TypeError naming 'Probe'.
  return p.n + other->n;
}
// Each element of the sequence is converted on its own, so one non-Probe fails the whole call; an
// empty tuple gives just n.
int64_t sum(const Probe& p, std::vector<ProbeArg> others) {
  int64_t s = p.n;
  for (const ProbeArg& o : others)
    s += o->n;
  return s;
}
void explode(Probe&) {
  // A C++ exception that Python did not raise: the binding turns it into PanicException and writes
  // a report to stderr.
  throw std::logic_error("probe exploded");
}
py::Ref make(int64_t n) {
  // Builds the value in C++ and wraps it, so tests can count Probes without going through Python.
  return probe_class.wrap(Probe{n, probes});
}
int64_t get_n(const Probe& p) {
  return p.n;
}
void set_n(Probe& p, int64_t n) {
  p.n = n;
}
std::string probe_repr(const Probe& p) {
  return "Probe(" + std::to_string(p.n) + ")";
}
Py_hash_t probe_hash(const Probe& p) {
  // Python keeps -1 as its error value for hashes, so hash(Probe(-1)) comes out as -2, as a case
  // checks.
  return p.n;
}

// The third template argument becomes the text signature, shown with $self prepended for methods.
// The empty entry ends the table.
PyMethodDef probe_methods[] = {
    py::method<&add, "Probe.add", "k">("Adds k to n."),
    py::method<&total, "Probe.total">(),
    py::method<&shift, "Probe.shift", "k, by=None">(),
    py::method<&scale, "Probe.scale", "factor, offset">(),
    py::method<&plus, "Probe.plus", "other">(),
    py::method<&sum, "Probe.sum", "others">(),
    py::method<&explode, "Probe.explode">(),
    py::static_method<&make, "Probe.make", "n">("A probe holding n."),
    {},
};

// `n` can be read and set; `frozen_n` is read-only and carries a doc. `count` names its setter
// argument 'count', while the others report 'value' in conversion errors.
PyGetSetDef probe_properties[] = {
    py::property<&get_n, &set_n>("n"),
    py::property<&get_n>("frozen_n", "n, read-only."),
    py::property<&get_n, &set_n, "count">("count"),
    {},
};

const PyType_Slot probe_slots[] = {
    py::repr<&probe_repr>(),
    py::hash<&probe_hash>(),
};

// The dotted name yields __module__ 'quarvel' and __name__ 'Probe'. The constructor's signature
// text becomes the class's __text_signature__.
py::Class<Probe> probe_class({
    .name = "quarvel.Probe",
    .doc = "A test object.",
    .constructor = py::constructor<&make_probe, "n, label=None">(),
    .methods = probe_methods,
    .getset = probe_properties,
    .slots = probe_slots,
});

std::string triple(int64_t a, int64_t b, int64_t c) {
  return std::to_string(a) + std::to_string(b) + std::to_string(c);
}

// A free function, so keywords may come in any order: triple(1, c=3, b=2) gives '123'.
PyMethodDef triple_function = py::function<&triple, "triple", "a, b, c">();

// Has no constructor, so calling Bare raises TypeError whatever the arguments.
py::Class<void> bare_class({.name = "quarvel.Bare", .doc = "No constructor."});

class Adapt : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::define("Probe", py::Ref::borrow(reinterpret_cast<PyObject*>(probe_class.type())));
    test::define("Bare", py::Ref::borrow(reinterpret_cast<PyObject*>(bare_class.type())));
    // A null self and module make a plain function rather than a bound method.
    test::define("triple", py::check(PyCFunction_NewEx(&triple_function, nullptr, nullptr)));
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
      {"Probe(1).shift(2)", returns("3")},
      {"Probe(1).shift(2, 3)", returns("7")},
      {"Probe(1).shift(by=3, k=2)", returns("7")},
      {"Probe(1).shift(2, None)", returns("3")},
      {"Probe(1).scale(2, 1)", returns("'3'")},
      {"Probe(1).scale(2, None)", returns("'no offset'")},
      {"Probe(1).scale(offset=None, factor=2)", returns("'no offset'")},
      {"triple(1, c=3, b=2)", returns("'123'")},
  };
  for (const Case& c : cases)
    expect(c);
}

// Every form of a call that does not fit its signature, against each kind of declaration.
TEST_F(Adapt, ArgumentErrorsUseTheInterpreterForms) {
  // When a call breaks several rules, the unexpected keyword is reported ahead of the surplus
  // positional, as the fifth case shows. Setter errors name 'value' unless the property gives its
  // own name.
  const Case cases[] = {
      // positional and keyword
      {"Probe(1).add()",
       raises("TypeError", "Probe.add() missing 1 required positional argument: 'k'")},
      {"Probe(1).add(1, 2)",
       raises("TypeError", "Probe.add() takes 1 positional arguments but 2 were given")},
      {"Probe(1).add(j=1)",
       raises("TypeError", "Probe.add() got an unexpected keyword argument 'j'")},
      {"Probe(1).add(1, k=1)",
       raises("TypeError", "Probe.add() got multiple values for argument 'k'")},
      {"Probe(1).add(1, 2, j=1)",
       raises("TypeError", "Probe.add() got an unexpected keyword argument 'j'")},
      {"Probe(1).total(5)",
       raises("TypeError", "Probe.total() takes 0 positional arguments but 1 was given")},
      {"Probe(1).total(k=5)",
       raises("TypeError", "Probe.total() got an unexpected keyword argument 'k'")},
      {"triple()",
       raises("TypeError", "triple() missing 3 required positional arguments: 'a', 'b', and 'c'")},
      {"triple(b=1)",
       raises("TypeError", "triple() missing 2 required positional arguments: 'a' and 'c'")},
      // optional
      {"Probe(1).shift()",
       raises("TypeError", "Probe.shift() missing 1 required positional argument: 'k'")},
      {"Probe(1).shift(1, 2, 3)",
       raises("TypeError",
              "Probe.shift() takes from 1 to 2 positional arguments but 3 were given")},
      {"Probe(1).shift(1, k=2)",
       raises("TypeError", "Probe.shift() got multiple values for argument 'k'")},
      {"Probe(1).shift(1, 2, by=2)",
       raises("TypeError", "Probe.shift() got multiple values for argument 'by'")},
      {"Probe(1).shift(1, 'x')",
       raises("TypeError", "argument 'by': 'str' object cannot be interpreted as an integer")},
      // required, but None is a value
      {"Probe(1).scale(2)",
       raises("TypeError", "Probe.scale() missing 1 required positional argument: 'offset'")},
      {"Probe(1).scale()",
       raises("TypeError",
              "Probe.scale() missing 2 required positional arguments: 'factor' and 'offset'")},
      {"Probe(1).scale(None, None)",
       raises("TypeError",
              "argument 'factor': 'NoneType' object cannot be interpreted as an integer")},
      // static
      {"Probe.make()",
       raises("TypeError", "Probe.make() missing 1 required positional argument: 'n'")},
      {"Probe.make(1, 2)",
       raises("TypeError", "Probe.make() takes 1 positional arguments but 2 were given")},
      {"Probe.make(m=1)",
       raises("TypeError", "Probe.make() got an unexpected keyword argument 'm'")},
      // constructor
      {"Probe()", raises("TypeError", "Probe() missing 1 required positional argument: 'n'")},
      {"Probe(1, 'a', 3)",
       raises("TypeError", "Probe() takes from 1 to 2 positional arguments but 3 were given")},
      {"Probe(1, n=1)", raises("TypeError", "Probe() got multiple values for argument 'n'")},
      // property setter
      {"setattr(Probe(1), 'n', 'x')",
       raises("TypeError", "argument 'value': 'str' object cannot be interpreted as an integer")},
      {"setattr(Probe(1), 'count', None)",
       raises("TypeError",
              "argument 'count': 'NoneType' object cannot be interpreted as an integer")},
      // conversion errors other than TypeError pass unchanged
      {"Probe(2**63)", raises("OverflowError", "*")},
      {"Probe(1, '')", raises("ValueError", "empty label")},
      {"Probe(1, label=2)",
       raises("TypeError", "argument 'label': 'int' object cannot be converted to 'PyString'")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Adapt, OurObjectsAsArguments) {
  // Bare passed as an argument is the class object itself, a 'type', not a Probe.
  const Case cases[] = {
      {"Probe(1).plus(Probe(2))", returns("3")},
      {"Probe(1).sum([Probe(2), Probe(3)])", returns("6")},
      {"Probe(1).sum(())", returns("1")},
      {"Probe(1).plus(2)",
       raises("TypeError", "argument 'other': 'int' object cannot be converted to 'Probe'")},
      {"Probe(1).plus(Bare)",
       raises("TypeError", "argument 'other': 'type' object cannot be converted to 'Probe'")},
      {"Probe(1).sum([Probe(2), 5])",
       raises("TypeError", "argument 'others': 'int' object cannot be converted to 'Probe'")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Adapt, PropertiesAndProtocolSlots) {
  // The setattr in the comprehension's filter runs before p.n is read, so the list holds 9 and not
  // 2.
  const Case cases[] = {
      {"Probe(2).n", returns("2")},
      {"[p.n for p in [Probe(2)] if setattr(p, 'n', 9) is None]", returns("[9]")},
      {"delattr(Probe(1), 'n')", raises("AttributeError", "can't delete attribute")},
      {"setattr(Probe(1), 'frozen_n', 1)", raises("AttributeError", "*")},
      {"Probe.frozen_n.__doc__", returns("'n, read-only.'")},
      {"Probe.n.__doc__", returns("None")},
      {"repr(Probe(4))", returns("'Probe(4)'")},
      {"hash(Probe(4))", returns("4")},
      {"hash(Probe(-1))", returns("-2")},
  };
  for (const Case& c : cases)
    expect(c);
}

TEST_F(Adapt, ClassShape) {
  // The class refuses subclasses, extra attributes, a __dict__ and weak references.
  const Case cases[] = {
      {"(Probe.__module__, Probe.__name__, Probe.__qualname__)",
       returns("('quarvel', 'Probe', 'Probe')")},
      {"(Probe.__text_signature__, Probe.__doc__)",
       returns("('(n, label=None)', 'A test object.')")},
      {"(Probe.add.__text_signature__, Probe.add.__doc__)",
       returns("('($self, k)', 'Adds k to n.')")},
      {"(Probe.total.__text_signature__, Probe.total.__doc__)", returns("('($self)', None)")},
      {"Probe.shift.__text_signature__", returns("'($self, k, by=None)'")},
      {"(Probe.make.__text_signature__, Probe.make.__doc__)",
       returns("('(n)', 'A probe holding n.')")},
      {"(triple.__name__, triple.__text_signature__)", returns("('triple', '(a, b, c)')")},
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

TEST_F(Adapt, ValuesLiveInsideTheObject) {
  // Counted relative to this baseline, since other objects may still hold the shared count.
  long before = probes.use_count();
  {
    py::Ref probe = make(5);
    EXPECT_EQ(probes.use_count(), before + 1);
    // The value's address lies past the object header and within __basicsize__, so the Probe is
    // stored inside the Python object itself.
    auto* at = reinterpret_cast<char*>(&py::value<Probe>(probe.get()));
    EXPECT_GE(at, reinterpret_cast<char*>(probe.get()) + sizeof(py::Header));
    py::Ref size = py::check(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(probe_class.type()), "__basicsize__"));
    EXPECT_LE(at + sizeof(Probe),
              reinterpret_cast<char*>(probe.get()) + PyLong_AsSsize_t(size.get()));
  }
  // Leaving the scope drops the only Ref, which destroys the object and its Probe and so restores
  // the count.
  EXPECT_EQ(probes.use_count(), before);
  // A value of another type is never handed out for it.
  py::Ref bare = py::check(PyObject_CallObject(reinterpret_cast<PyObject*>(probe_class.type()),
                                               py::check(Py_BuildValue("(i)", 1)).get()));
  // A Probe object asked for as int64_t throws Panic instead of reading its bytes as another type.
  EXPECT_THROW(py::value<int64_t>(bare.get()), py::Panic);
}

TEST_F(Adapt, InternalFailuresRaisePanicExceptionAndReport) {
  // Stderr is captured around the call so the report line can be compared exactly.
  testing::internal::CaptureStderr();
  test::Outcome outcome = eval("Probe(1).explode()");
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome, raises("PanicException", "probe exploded"));
  EXPECT_EQ(report, "quarvel: internal failure (std::logic_error): probe exploded\n");
  // PanicException derives only from BaseException, so `except Exception` does not catch it.
  EXPECT_EQ(eval("(issubclass(PanicException, Exception), PanicException.__bases__)"),
            returns("(False, (<class 'BaseException'>,))"));
}

// Runs `body` on a new thread that holds the interpreter lock meanwhile.
template <class Body>
void on_other_thread(Body body) {
  // Releases the lock this thread holds; otherwise PyGILState_Ensure on the new thread would wait
  // forever while join waited on that thread.
  PyThreadState* state = PyEval_SaveThread();
  // The lambda captures `body` by reference, and join keeps `body` alive until the thread ends.
  std::thread([&] {
    PyGILState_STATE gil = PyGILState_Ensure();
    body();
    PyGILState_Release(gil);
  }).join();
  PyEval_RestoreThread(state);
}

// An object belongs to no thread: any thread that holds the interpreter lock uses it, passes
// it as an argument, or drops it, which destroys its value there.
TEST_F(Adapt, ObjectsWorkOnAnyThread) {
  // `p` lives in the harness globals, which exec and eval share across threads.
  test::exec("p = Probe(1)");
  const Case cases[] = {
      {"p.total()", returns("1")},
      {"p.add(1)", returns("2")},
      {"(setattr(p, 'n', 3), p.n)", returns("(None, 3)")},
      {"repr(p)", returns("'Probe(3)'")},
      {"Probe(5).plus(p)", returns("8")},
  };
  on_other_thread([&] {
    for (const Case& c : cases)
      expect(c);
    // `foreign` is made on the other thread and then used back on this one.
    test::exec("foreign = Probe(7)");
  });
  // The sum is 1 + 7 + 3, since a case above set p.n to 3.
  EXPECT_EQ(eval("Probe(1).sum([foreign, p])"), returns("11"));

  long before = probes.use_count();
  py::Ref probe = make(1);
  EXPECT_EQ(probes.use_count(), before + 1);
  // Dropping the last Ref on the other thread destroys the Probe there, and the count reflects it
  // back on this thread.
  on_other_thread([&] { probe = py::Ref(); });
  EXPECT_EQ(probes.use_count(), before);
  // Removes the globals so their Probes do not outlive the test and shift the counts other tests
  // compare.
  test::exec("del p, foreign");
}

}  // namespace
}  // namespace quarvel
