#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/py/error.hpp"

namespace quarvel::py {

// A name or a signature as a template argument.
template <size_t N>
struct Name {
  char text[N];
  consteval Name(const char (&name)[N]) { std::copy_n(name, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// One parameter of a signature: its name, and whether the call may leave it out. Whether it
// accepts None is its type's business (std::optional), not the binder's.
struct Param {
  std::string_view name;
  bool omittable;
};

// The parameters of a signature written as the interpreter shows it, "text, after=None": a
// parameter with a default may be left out, and only trailing ones have one.
template <Name Signature>
struct Params {
  static constexpr std::string_view text = Signature.view();

  static constexpr size_t count = [] {
    if (text.find_first_not_of(' ') == std::string_view::npos) return size_t{0};
    return size_t(std::count(text.begin(), text.end(), ',')) + 1;
  }();

  static constexpr std::array<Param, count> list = [] {
    std::array<Param, count> out{};
    size_t start = 0;
    for (Param& p : out) {
      size_t end = std::min(text.find(',', start), text.size());
      std::string_view item = text.substr(start, end - start);
      size_t equals = item.find('=');
      std::string_view name = item.substr(0, equals);
      name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
      name = name.substr(0, name.find_last_not_of(' ') + 1);
      p = {name, equals != std::string_view::npos};
      start = end + 1;
    }
    return out;
  }();

  static constexpr size_t required = [] {
    size_t n = 0;
    while (n < count && !list[n].omittable)
      ++n;
    return n;
  }();

  static_assert(std::all_of(list.begin() + required, list.end(),
                            [](const Param& p) { return p.omittable; }),
                "only trailing parameters may have a default");
  static_assert(std::none_of(list.begin(), list.end(),
                             [](const Param& p) { return p.name.empty(); }),
                "a parameter without a name");
};

// Binds a call's positional and keyword arguments to `params` by the interpreter's rules, into
// `out` (borrowed; null for a parameter left out). `function` names the call in the messages,
// as "Transform.set_id" (shown "Transform.set_id()").
void bind(std::string_view function, std::span<const Param> params, PyObject* args,
          PyObject* kwargs, std::span<PyObject*> out);

// How an argument becomes a T: a specialisation per type with `static T convert(PyObject*)`,
// which throws Pending or Raise when the object does not fit. A left-out argument reaches only
// std::optional, as null.
template <class T>
struct From;

// The object itself, borrowed for the call.
template <>
struct From<PyObject*> {
  static PyObject* convert(PyObject* object) { return object; }
};

// None, or a parameter left out, is nullopt.
template <class T>
struct From<std::optional<T>> {
  static std::optional<T> convert(PyObject* object) {
    if (object == nullptr || object == Py_None) return std::nullopt;
    return From<T>::convert(object);
  }
};

// What must hold of a converted argument beyond its type: our own objects in it were made on
// the calling thread. Runs once the whole argument is converted, so a wrong type anywhere in a
// sequence is reported before a foreign object. Overloads sit beside the types they check.
template <class T>
void verify(const T&) {
}
template <class T>
void verify(const std::optional<T>& value) {
  if (value) verify(*value);
}
template <class T>
void verify(const std::vector<T>& values) {
  for (const T& v : values)
    verify(v);
}

// Rewrites a pending TypeError (of exactly that class) as TypeError "argument '{name}':
// {message}" with the same cause; any other pending error stays as it is.
void name_argument(std::string_view name);

// The argument `name` converted to T, then verified.
template <class T>
T argument(std::string_view name, PyObject* object) {
  T value = [&] {
    try {
      return From<T>::convert(object);
    } catch (const Pending&) {
      name_argument(name);
      throw;
    } catch (const Raise&) {
      set_error_from_current();
      name_argument(name);
      throw Pending{};
    }
  }();
  verify(value);
  return value;
}

}  // namespace quarvel::py
