/*
 * Publishes values on a module, optionally listing each name in the module's `__all__` list, which
 * the first listed addition creates when it is absent. Each failing C API step throws Pending with
 * the error left set.
 */
#include "python/py/module.hpp"

#include <utility>

#include "python/py/error.hpp"

namespace quarvel::py {

void add(PyObject* module, const char* name, Ref value) {
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing attribute means there is no `__all__` yet; any other failure keeps its error
    // and propagates.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw Pending{};
    PyErr_Clear();
    all = check(PyList_New(0));
    check(PyObject_SetAttrString(module, "__all__", all.get()));
  }
  Ref text = check(PyUnicode_FromString(name));
  check(PyList_Append(all.get(), text.get()));
  add_private(module, name, std::move(value));
}

void add_private(PyObject* module, const char* name, Ref value) {
  check(PyObject_SetAttrString(module, name, value.get()));
}

}  // namespace quarvel::py
