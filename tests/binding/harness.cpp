/*
 * Runs Python text for the binding tests in one dictionary, created on first use, that holds the
 * builtins and whatever the tests define. eval turns an expression's result into its repr. When
 * the expression raises, eval gives the exception's class name and str instead, and keeps the
 * exception for last_exception. exec fails the current test on any exception. expect compares one
 * row's Outcome, with a message of "*" matching any message.
 */
#include "harness.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "python/py/error.hpp"
#include "python/py/text.hpp"

namespace quarvel::test {
namespace {

// Both are owned references kept for the whole run: scope is never released, and last is replaced
// on each eval.
PyObject* scope = nullptr;
PyObject* last = nullptr;

PyObject* the_scope() {
  if (scope == nullptr) {
    scope = PyDict_New();
    PyDict_SetItemString(scope, "__builtins__", PyEval_GetBuiltins());
  }
  return scope;
}

py::Ref builtin(const char* name) {
  return py::Ref::borrow(PyDict_GetItemString(PyEval_GetBuiltins(), name));
}

}  // namespace

Outcome returns(std::string repr) {
  return {std::move(repr), "", ""};
}
Outcome raises(std::string error, std::string message) {
  return {"", std::move(error), std::move(message)};
}

void define(const char* name, py::Ref value) {
  PyDict_SetItemString(the_scope(), name, value.get());
}

py::Ref scope_value(const char* name) {
  return py::Ref::borrow(PyDict_GetItemString(the_scope(), name));
}

Outcome eval(const std::string& expression) {
  // Drops the previous exception first, so last_exception only reports this call's exception.
  Py_CLEAR(last);
  py::Ref result = py::Ref::steal(
      PyObject_CallFunction(builtin("eval").get(), "sO", expression.c_str(), the_scope()));
  if (result) return returns(py::utf8(py::check(PyObject_Repr(result.get())).get()));
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  // Normalizing makes value an exception instance even when only a class was raised, so its
  // __name__ and str() are well defined.
  PyErr_NormalizeException(&type, &value, &traceback);
  Py_XDECREF(traceback);
  py::Ref name = py::check(PyObject_GetAttrString(type, "__name__"));
  Py_DECREF(type);
  // The reference from PyErr_Fetch moves into last instead of being released, which keeps the
  // exception readable after this call returns.
  last = value;
  return raises(py::str(name.get()), py::str(value));
}

void exec(const std::string& statements) {
  py::Ref result = py::Ref::steal(
      PyObject_CallFunction(builtin("exec").get(), "sO", statements.c_str(), the_scope()));
  if (!result) {
    // Printing also clears the error indicator, so the next eval or exec starts clean.
    PyErr_Print();
    FAIL() << "statements raised:\n" << statements;
  }
}

py::Ref last_exception() {
  return py::Ref::borrow(last ? last : Py_None);
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (outcome.error.empty()) return out << "returns " << outcome.repr;
  return out << "raises " << outcome.error << "(" << outcome.message << ")";
}

void expect(const Case& c) {
  Outcome got = eval(c.expression);
  // Copying the wildcard onto the result makes the comparison ignore only the message; the class
  // name and the empty repr must still match.
  if (c.outcome.message == "*") got.message = "*";
  EXPECT_EQ(got, c.outcome) << c.expression;
}

}  // namespace quarvel::test
