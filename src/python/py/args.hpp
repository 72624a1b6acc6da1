#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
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

// Two names as one: `join<K::name, ".remove">()` is "Cell.remove" for a class name "Cell".
template <Name A, Name B>
consteval auto join() {
  constexpr size_t a = A.view().size();
  char text[a + B.view().size() + 1] = {};
  std::copy_n(A.text, a, text);
  std::copy_n(B.text, B.view().size(), text + a);
  return Name(text);
}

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
  // Parsed by index alone: a sanitizer build does not fold the pointer tests of
  // std::string_view::find in constant expressions.
  static constexpr std::string_view text = Signature.view();

  static constexpr size_t count = [] {
    size_t commas = 0;
    bool blank = true;
    for (size_t i = 0; i < text.size(); ++i) {
      commas += text[i] == ',';
      blank = blank && text[i] == ' ';
    }
    return blank ? 0 : commas + 1;
  }();

  static constexpr std::array<Param, count> list = [] {
    std::array<Param, count> out{};
    size_t i = 0;
    for (Param& p : out) {
      while (i < text.size() && text[i] == ' ')
        ++i;
      size_t start = i;
      while (i < text.size() && text[i] != ',' && text[i] != '=' && text[i] != ' ')
        ++i;
      p.name = text.substr(start, i - start);
      for (; i < text.size() && text[i] != ','; ++i)
        if (text[i] == '=') p.omittable = true;
      ++i;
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

// The object with a reference of its own: an item of a sequence, kept after the sequence gives
// it up.
template <>
struct From<Ref> {
  static Ref convert(PyObject* object) { return Ref::borrow(object); }
};

// None, or a parameter left out, is nullopt.
template <class T>
struct From<std::optional<T>> {
  static std::optional<T> convert(PyObject* object) {
    if (object == nullptr || object == Py_None) return std::nullopt;
    return From<T>::convert(object);
  }
};

// A parameter whose default is not None ("degrees=False"): left out it holds `Default`; None
// converts like any other object.
template <class T, T Default>
struct Defaulted {
  T value = Default;
};

template <class T, T Default>
struct From<Defaulted<T, Default>> {
  static Defaulted<T, Default> convert(PyObject* object) {
    if (object == nullptr) return {};
    return {From<T>::convert(object)};
  }
};

// Rewrites a pending TypeError (of exactly that class) as TypeError "argument '{name}':
// {message}" with the same cause; any other pending error stays as it is.
void name_argument(std::string_view name);

// The argument `name` converted to T.
template <class T>
T argument(std::string_view name, PyObject* object) {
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
}

}  // namespace quarvel::py
