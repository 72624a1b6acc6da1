#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "python/py/error.hpp"
#include "python/py/text.hpp"

namespace quarvel::py {

// How a member's native result becomes a new Python object: a specialisation per type with
// `static Ref convert(T)`. It runs after the model is released, so a result must own what it
// holds (no views into the model: there is deliberately no To<std::string_view>).
template <class T>
struct To;

// An object the member built itself.
template <>
struct To<Ref> {
  static Ref convert(Ref object) { return object; }
};

template <>
struct To<bool> {
  static Ref convert(bool value) { return Ref::borrow(value ? Py_True : Py_False); }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct To<T> {
  static Ref convert(T value) {
    if constexpr (std::is_signed_v<T>) {
      return check(PyLong_FromLongLong(value));
    } else {
      return check(PyLong_FromUnsignedLongLong(value));
    }
  }
};

template <>
struct To<double> {
  static Ref convert(double value) { return check(PyFloat_FromDouble(value)); }
};

template <>
struct To<std::string> {
  static Ref convert(const std::string& value) { return unicode(value); }
};

// nullopt is None.
template <class T>
struct To<std::optional<T>> {
  static Ref convert(std::optional<T> value) {
    if (!value) return Ref::borrow(Py_None);
    return To<T>::convert(std::move(*value));
  }
};

// The Python object for a native result.
template <class T>
Ref to_python(T&& value) {
  return To<std::remove_cvref_t<T>>::convert(std::forward<T>(value));
}

// A new tuple of the given objects.
template <size_t N>
Ref tuple_of(std::array<Ref, N> items) {
  Ref tuple = check(PyTuple_New(static_cast<Py_ssize_t>(N)));
  for (size_t i = 0; i < N; ++i)
    check(PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), items[i].release()));
  return tuple;
}

// A new tuple, one new object per item, in order.
template <class... T>
struct To<std::tuple<T...>> {
  static Ref convert(std::tuple<T...> values) {
    return std::apply(
        [](auto&... v) { return tuple_of<sizeof...(T)>({to_python(std::move(v))...}); }, values);
  }
};

// A fixed number of items is a tuple too: a point, a matrix row.
template <class T, size_t N>
struct To<std::array<T, N>> {
  static Ref convert(std::array<T, N> values) {
    std::array<Ref, N> items;
    for (size_t i = 0; i < N; ++i)
      items[i] = to_python(std::move(values[i]));
    return tuple_of(std::move(items));
  }
};

// A new list, one new object per item, in order.
template <class T>
struct To<std::vector<T>> {
  static Ref convert(std::vector<T> values) {
    Ref list = check(PyList_New(static_cast<Py_ssize_t>(values.size())));
    for (size_t i = 0; i < values.size(); ++i) {
      check(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i),
                           To<T>::convert(std::move(values[i])).release()));
    }
    return list;
  }
};

}  // namespace quarvel::py
