#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

#include "python/py/ref.hpp"

namespace quarvel::py {

// Thrown when the interpreter's error indicator is already set, as after a failed C API call.
struct Pending {};

// Thrown to raise `type` (a class that lives for the whole process) with one argument,
// `message`.
struct Raise {
  PyObject* type;
  std::string message;
};

// An internal failure of the Python layer itself, raised in Python as PanicException.
class Panic : public std::logic_error {
 public:
  explicit Panic(const std::string& message,
                 std::source_location where = std::source_location::current())
      : std::logic_error(message), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

// The new reference a C API call returned; Pending when it returned NULL.
Ref check(PyObject* result);
// Pending when a C API call returned -1.
void check(int status);

// Sets the Python error for the C++ exception being handled; only valid inside a catch block.
// Pending leaves the set error alone, Raise raises its type, std::bad_alloc MemoryError, and
// anything else is an internal failure: reported on stderr, then raised as PanicException.
void set_error_from_current() noexcept;

// The class of internal failures: a direct subclass of BaseException, so `except Exception`
// does not swallow them. Made on first use; Pending if that fails.
PyObject* panic_type();

}  // namespace quarvel::py
