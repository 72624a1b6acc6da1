#pragma once

#include <string>

#include "python/py/ref.hpp"

namespace quarvel::test {

// What evaluating a Python expression gave: its repr, or the class name and the str() of the
// exception it raised.
struct Outcome {
  std::string repr;
  std::string error;
  std::string message;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome returns(std::string repr);
Outcome raises(std::string error, std::string message);

// The namespace that expressions and statements run in; the tests put their functions and
// classes there.
void define(const char* name, py::Ref value);
// The value a name has in that namespace.
py::Ref scope_value(const char* name);
Outcome eval(const std::string& expression);
// Runs statements; fails the test when they raise.
void exec(const std::string& statements);
// The raised exception's value after `eval` of an expression that raised (None otherwise).
py::Ref last_exception();

std::ostream& operator<<(std::ostream& out, const Outcome& outcome);

// One row of a table: an expression and what evaluating it gives.
struct Case {
  const char* expression;
  Outcome outcome;
};

// Checks one row. A message of "*" fixes only the error's class: the interpreter words those
// errors itself.
void expect(const Case& c);

}  // namespace quarvel::test
