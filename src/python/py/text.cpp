/*
 * Converts between Python str objects and UTF-8 std::string, and builds the names and messages
 * used in errors; each failing call throws Pending.
 */
#include "python/py/text.hpp"

#include "python/py/error.hpp"

namespace quarvel::py {

Ref unicode(std::string_view utf8) {
  return check(PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size())));
}

std::string utf8(PyObject* str) {
  Ref bytes = check(PyUnicode_AsUTF8String(str));
  char* data = nullptr;
  Py_ssize_t size = 0;
  // data points into the bytes object that `bytes` owns, so it is copied into the string before
  // `bytes` is released.
  check(PyBytes_AsStringAndSize(bytes.get(), &data, &size));
  return std::string(data, static_cast<size_t>(size));
}

std::string str(PyObject* object) {
  // The temporary Ref lives until the end of the full expression, keeping the str alive while utf8
  // reads it.
  return utf8(check(PyObject_Str(object)).get());
}

std::string class_name(PyTypeObject* type) {
  Ref name = check(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__"));
  return str(name.get());
}

std::string type_name(PyObject* object) {
  return class_name(Py_TYPE(object));
}

std::string cannot_convert(PyObject* object, std::string_view expected) {
  return "'" + type_name(object) + "' object cannot be converted to '" + std::string(expected) +
         "'";
}

}  // namespace quarvel::py
