/*
 * Reads Python objects as native integers, doubles, bools and text, and builds the Python
 * exceptions that native failures become, for the From and To converters of the header to use. The
 * C API readers return a sentinel such as -1 on failure, which can also be a real value. So each
 * reader checks the error indicator only on that sentinel, and throws py::Pending to leave the
 * error the interpreter already set.
 */
#include "python/convert.hpp"

#include "edit/fmt_num.hpp"
#include "python/exceptions.hpp"

namespace quarvel {

namespace {

int64_t int_value(PyObject* index) {
  long long value = PyLong_AsLongLong(index);
  // -1 is a valid result, so only -1 with an error pending means failure.
  if (value == -1 && PyErr_Occurred()) throw py::Pending{};
  return value;
}

}  // namespace

// An int, the usual case, is read without a reference of its own: a dict of half a million ids
// read this way took a third less time. The exact type is a pointer compare, where the subclass
// check asks the type's flags through a call.
int64_t to_int64(PyObject* object) {
  if (PyLong_CheckExact(object) || PyLong_Check(object)) return int_value(object);
  // PyNumber_Index calls __index__ (TypeError if there is none) and returns a new int, which check
  // holds in a Ref while it is read.
  return int_value(py::check(PyNumber_Index(object)).get());
}

uint64_t to_uint64(PyObject* object) {
  // An int or int subclass is borrowed as it is; anything else is first turned into an int by
  // __index__.
  py::Ref index =
      PyLong_Check(object) ? py::Ref::borrow(object) : py::check(PyNumber_Index(object));
  unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // The failure sentinel here is the all-ones value, which is also the largest valid unsigned
  // result.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw py::Pending{};
  return value;
}

double to_double(PyObject* object) {
  double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) throw py::Pending{};
  return value;
}

bool to_bool(PyObject* object) {
  if (!PyBool_Check(object)) throw py::Raise{PyExc_TypeError, py::cannot_convert(object, "PyBool")};
  return object == Py_True;
}

std::string to_text(PyObject* object) {
  return std::string(to_utf8(object).text);
}

Utf8 to_utf8(PyObject* object) {
  if (!PyUnicode_Check(object)) {
    throw py::Raise{PyExc_TypeError, py::cannot_convert(object, "PyString")};
  }
  // text points into the bytes object, so it stays valid only while that Utf8 keeps bytes alive.
  Utf8 out{py::check(PyUnicode_AsUTF8String(object)), {}};
  char* data = nullptr;
  Py_ssize_t size = 0;
  py::check(PyBytes_AsStringAndSize(out.bytes.get(), &data, &size));
  out.text = {data, static_cast<size_t>(size)};
  return out;
}

void check_list(PyObject* object) {
  // A str is itself a sequence, so it is refused before the sequence check would let it through.
  if (PyUnicode_Check(object)) throw py::Raise{PyExc_TypeError, "Can't extract `str` to `Vec`"};
  if (!PySequence_Check(object)) {
    throw py::Raise{PyExc_TypeError, py::cannot_convert(object, "Sequence")};
  }
}

std::expected<std::string, EditError> value_text(PyObject* value) {
  if (PyUnicode_Check(value)) return py::utf8(value);
  // bool is a subclass of int, so it is refused before PyLong_Check would write True as "1".
  if (PyBool_Check(value)) {
    throw py::Raise{PyExc_TypeError, "expected a str, int or float, not a bool"};
  }
  if (PyLong_Check(value)) return std::to_string(to_int64(value));
  if (PyFloat_Check(value)) {
    double v = to_double(value);
    // NaN or an infinity comes back as the edit's error, not as a raised exception.
    if (std::optional<EditError> problem = edit::unwritable(v)) return std::unexpected(*problem);
    return edit::fmt_num(v);
  }
  throw py::Raise{PyExc_TypeError, "expected a str, int or float, not " + py::type_name(value)};
}

py::Raise read_error(std::string message) {
  return {read_error_type(), std::move(message)};
}

py::Raise read_error(const Fault& error) {
  return read_error(error.text());
}

py::Raise edit_err(EditError error) {
  return {PyExc_ValueError, error.text()};
}

}  // namespace quarvel
