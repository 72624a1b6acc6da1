/*
 * Creates the module's two exception classes on demand. Each getter builds its class through
 * make_exception on its first call and keeps the pointer in a file-level static that later calls
 * return.
 */
#include "python/exceptions.hpp"

#include "python/py/error.hpp"
#include "python/py/text.hpp"

namespace quarvel {
namespace {

PyObject* make_exception(const char* name, const char* doc) {
  // The new class derives directly from ValueError and gets no extra attributes.
  PyObject* type = PyErr_NewExceptionWithDoc(name, doc, PyExc_ValueError, nullptr);
  if (type == nullptr) {
    PyObject *error_type, *value, *traceback;
    // Only the pending error's value is kept for the message; the type and traceback are dropped
    // before the Panic is thrown.
    PyErr_Fetch(&error_type, &value, &traceback);
    py::Ref reason = py::Ref::steal(value);
    Py_XDECREF(error_type);
    Py_XDECREF(traceback);
    throw py::Panic("Failed to initialize new exception type. " +
                    (reason ? py::str(reason.get()) : std::string("unknown error")));
  }
  return type;
}

// Null until the first call; the reference is never released, so the class lasts for the process.
PyObject* merge_error = nullptr;
PyObject* read_error = nullptr;

}  // namespace

PyObject* merge_error_type() {
  if (merge_error == nullptr) {
    merge_error =
        make_exception("quarvel.MergeError",
                       "Raised by Model.merge on a shared cell/surface/material/transform id.");
  }
  return merge_error;
}

PyObject* read_error_type() {
  if (read_error == nullptr) {
    read_error = make_exception("quarvel.ReadError",
                                "A value on a card cannot be read: the message names the problem.");
  }
  return read_error;
}

}  // namespace quarvel
