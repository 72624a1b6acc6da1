#pragma once

// Python values to model values, and native failures to Python exceptions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "edit/edit_error.hpp"
#include "python/py/args.hpp"
#include "python/py/text.hpp"
#include "python/py/to.hpp"

namespace quarvel {

// An int (a bool counts as 0 or 1) or any object with __index__; the interpreter's
// OverflowError outside the range.
int64_t to_int64(PyObject* object);
uint64_t to_uint64(PyObject* object);
// Anything PyFloat_AsDouble takes: a float, an int, an object with __float__.
double to_double(PyObject* object);
// True or False only; TypeError naming PyBool for anything else, 0 and 1 included.
bool to_bool(PyObject* object);
// A str (or subclass) as UTF-8; TypeError naming PyString for anything else.
std::string to_text(PyObject* object);
// The UTF-8 bytes of a str, borrowed from the bytes object that holds them; no copy.
struct Utf8 {
  py::Ref bytes;
  std::string_view text;
};
Utf8 to_utf8(PyObject* object);
// Refuses what cannot be read as a list: a str, or an object that is not a sequence.
void check_list(PyObject* object);

// The text a str, int or float stands for on a card: a str as it is, an int in decimal, a
// float by the number writer. TypeError for anything else, a bool included. A float no card
// can hold (NaN, an infinity) is the edit's refusal, for the edit to give once its handle
// passed the check.
std::expected<std::string, EditError> value_text(PyObject* value);

// quarvel.ReadError for a value on a card that cannot be read, to throw.
py::Raise read_error(std::string message);
py::Raise read_error(const Fault& error);

// ValueError carrying the edit error's text, to throw.
py::Raise edit_err(EditError error);

}  // namespace quarvel

namespace quarvel::py {

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct From<T> {
  static T convert(PyObject* object) {
    if constexpr (std::is_same_v<T, uint64_t>) {
      return to_uint64(object);
    } else {
      int64_t value = to_int64(object);
      if constexpr (!std::is_same_v<T, int64_t>) {
        if (value > static_cast<int64_t>(std::numeric_limits<T>::max())) {
          throw Raise{PyExc_OverflowError, "number too large to fit in target type"};
        }
        if (value < static_cast<int64_t>(std::numeric_limits<T>::min())) {
          throw Raise{PyExc_OverflowError, "number too small to fit in target type"};
        }
      }
      return static_cast<T>(value);
    }
  }
};

template <>
struct From<double> {
  static double convert(PyObject* object) { return to_double(object); }
};

template <>
struct From<bool> {
  static bool convert(PyObject* object) { return to_bool(object); }
};

template <>
struct From<Utf8> {
  static Utf8 convert(PyObject* object) { return to_utf8(object); }
};

template <>
struct From<std::string> {
  static std::string convert(PyObject* object) { return to_text(object); }
};

// Any sequence but a str, read by iterating it once.
template <class T>
struct From<std::vector<T>> {
  static std::vector<T> convert(PyObject* object) {
    check_list(object);
    std::vector<T> items;
    Py_ssize_t hint = PySequence_Size(object);
    if (hint < 0) {
      PyErr_Clear();
    } else {
      items.reserve(static_cast<size_t>(hint));
    }
    Ref iterator = check(PyObject_GetIter(object));
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
      items.push_back(From<T>::convert(item.get()));
    }
    if (PyErr_Occurred()) throw Pending{};
    return items;
  }
};

// A sequence of exactly N items.
template <class T, size_t N>
struct From<std::array<T, N>> {
  static std::array<T, N> convert(PyObject* object) {
    if (!PySequence_Check(object)) throw Raise{PyExc_TypeError, cannot_convert(object, "Sequence")};
    Py_ssize_t size = PySequence_Size(object);
    if (size < 0) throw Pending{};
    if (static_cast<size_t>(size) != N) {
      throw Raise{PyExc_ValueError, "expected a sequence of length " + std::to_string(N) +
                                        " (got " + std::to_string(size) + ")"};
    }
    std::array<T, N> items;
    for (size_t i = 0; i < N; ++i) {
      Ref item = check(PySequence_GetItem(object, static_cast<Py_ssize_t>(i)));
      items[i] = From<T>::convert(item.get());
    }
    return items;
  }
};

// A tuple of exactly as many items as A.
template <class... A>
struct From<std::tuple<A...>> {
  static std::tuple<A...> convert(PyObject* object) {
    if (!PyTuple_Check(object)) throw Raise{PyExc_TypeError, cannot_convert(object, "PyTuple")};
    Py_ssize_t size = PyTuple_Size(object);
    if (static_cast<size_t>(size) != sizeof...(A)) {
      throw Raise{PyExc_ValueError, "expected tuple of length " + std::to_string(sizeof...(A)) +
                                        ", but got tuple of length " + std::to_string(size)};
    }
    return items(object, std::index_sequence_for<A...>{});
  }

 private:
  template <size_t... I>
  static std::tuple<A...> items(PyObject* tuple, std::index_sequence<I...>) {
    return std::tuple<A...>{From<A>::convert(PyTuple_GetItem(tuple, I))...};
  }
};

// A read's result: its value, or quarvel.ReadError with the reader's message.
template <class T>
struct To<std::expected<T, ReadError>> {
  static Ref convert(std::expected<T, ReadError> result) {
    if (!result) throw read_error(result.error());
    return to_python(std::move(*result));
  }
};

// An edit's result: its value, or the edit error raised as ValueError.
template <class T>
struct To<std::expected<T, EditError>> {
  static Ref convert(std::expected<T, EditError> result) {
    if (!result) throw edit_err(std::move(result.error()));
    if constexpr (std::is_void_v<T>) {
      return Ref::borrow(Py_None);
    } else {
      return to_python(std::move(*result));
    }
  }
};

}  // namespace quarvel::py
