#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "python/py/error.hpp"

namespace quarvel::py {

// A function's or a parameter's name as a template argument.
template <size_t N>
struct Name {
  char text[N];
  consteval Name(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// How an argument becomes a T: a specialisation per type with `static T convert(PyObject*)`,
// which throws Pending or Raise when the object does not fit.
template <class T>
struct From;

// The object itself, borrowed for the call.
template <>
struct From<PyObject*> {
  static PyObject* convert(PyObject* object) { return object; }
};

// A parameter that may be left out; None counts as left out.
template <class T>
struct From<std::optional<T>> {
  static std::optional<T> convert(PyObject* object) {
    if (object == nullptr || object == Py_None) return std::nullopt;
    return From<T>::convert(object);
  }
};

// Rewrites a pending TypeError (of exactly that class) as TypeError "argument '{name}':
// {message}" with the same cause; any other pending error stays as it is.
void name_argument(const char* name);

// The argument `name` converted to T.
template <class T>
T argument(const char* name, PyObject* object) {
  try {
    return From<T>::convert(object);
  } catch (...) {
    set_error_from_current();
    name_argument(name);
    throw Pending{};
  }
}

// The PyArg_ParseTupleAndKeywords format that takes `total` objects, the first `required` of
// them required, and names `function` in the interpreter's messages.
std::string bind_format(std::string_view function, size_t required, size_t total);

// Binds a call's positional and keyword arguments to the parameter names by the interpreter's
// rules; a left-out optional argument is null.
template <Name Function, Name... Params>
std::array<PyObject*, sizeof...(Params)> bind(PyObject* args, PyObject* kwargs, size_t required) {
  static const std::string format = bind_format(Function.text, required, sizeof...(Params));
  static const char* names[] = {Params.text..., nullptr};
  std::array<PyObject*, sizeof...(Params)> objects{};
  bool bound = std::apply(
      [&](auto&... object) {
        return PyArg_ParseTupleAndKeywords(args, kwargs, format.c_str(), const_cast<char**>(names),
                                           &object...) != 0;
      },
      objects);
  if (!bound) throw Pending{};
  return objects;
}

}  // namespace quarvel::py
