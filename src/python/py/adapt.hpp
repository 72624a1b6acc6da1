#pragma once

// The noexcept adapters between the interpreter's slots and plain C++ functions. A function
// takes its object first (`T&` for the native value, or `PyObject*`), then its converted
// arguments, and returns a Ref (or nothing, for None); it raises by throwing. Each adapter binds
// the arguments, checks the calling thread, converts the arguments and calls the function, and
// turns whatever escapes into the Python error (see set_error_from_current).

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "python/py/args.hpp"
#include "python/py/object.hpp"

namespace quarvel::py {
namespace detail {

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<std::decay_t<A>...>;
};

template <class Tuple>
struct Split;
template <class Head, class... Rest>
struct Split<std::tuple<Head, Rest...>> {
  using First = Head;
  using Others = std::tuple<Rest...>;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class Tuple>
struct Convert;
template <class... A>
struct Convert<std::tuple<A...>> {
  // Parameters that may be left out are the trailing optional ones.
  static constexpr size_t required = (size_t{0} + ... + (is_optional<A> ? 0 : 1));

  template <Name... Params>
  static std::tuple<A...> run(const std::array<PyObject*, sizeof...(A)>& objects) {
    return run<Params...>(objects, std::index_sequence_for<A...>{});
  }
  template <Name... Params, size_t... I>
  static std::tuple<A...> run(const std::array<PyObject*, sizeof...(A)>& objects,
                              std::index_sequence<I...>) {
    if constexpr (sizeof...(A) == 0) {
      return {};
    } else {
      static constexpr const char* names[] = {Params.text...};
      // Braced initialisation converts in signature order.
      return std::tuple<A...>{argument<A>(names[I], objects[I])...};
    }
  }
};

// The function's first argument: the object itself, or its native value.
template <class Self>
decltype(auto) self_arg(PyObject* self) {
  if constexpr (std::is_same_v<Self, PyObject*>) {
    return self;
  } else {
    return native<std::remove_cvref_t<Self>>(self);
  }
}

template <class R, class Call>
PyObject* result(Call&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return Ref::borrow(Py_None).release();
  } else {
    return call().release();
  }
}

template <auto F, Name Function, Name... Params>
PyObject* call_method(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
  using S = Signature<decltype(F)>;
  using Self = typename Split<typename S::Params>::First;
  using Rest = Convert<typename Split<typename S::Params>::Others>;
  try {
    auto objects = bind<Function, Params...>(args, kwargs, Rest::required);
    check_thread(self);
    auto values = Rest::template run<Params...>(objects);
    return result<typename S::Result>([&] {
      return std::apply([&](auto&&... a) { return F(self_arg<Self>(self), std::move(a)...); },
                        std::move(values));
    });
  } catch (...) {
    set_error_from_current();
    return nullptr;
  }
}

template <auto F>
PyObject* call_noargs(PyObject* self, PyObject*) noexcept {
  using S = Signature<decltype(F)>;
  using Self = typename Split<typename S::Params>::First;
  try {
    check_thread(self);
    return result<typename S::Result>([&] { return F(self_arg<Self>(self)); });
  } catch (...) {
    set_error_from_current();
    return nullptr;
  }
}

// A module function or a static method: no object to check.
template <auto F, Name Function, Name... Params>
PyObject* call_function(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  using S = Signature<decltype(F)>;
  using Args = Convert<typename S::Params>;
  try {
    auto objects = bind<Function, Params...>(args, kwargs, Args::required);
    auto values = Args::template run<Params...>(objects);
    return result<typename S::Result>([&] { return std::apply(F, std::move(values)); });
  } catch (...) {
    set_error_from_current();
    return nullptr;
  }
}

template <auto F>
PyObject* get_property(PyObject* self, void*) noexcept {
  using Self = typename Split<typename Signature<decltype(F)>::Params>::First;
  try {
    check_thread(self);
    return F(self_arg<Self>(self)).release();
  } catch (...) {
    set_error_from_current();
    return nullptr;
  }
}

// An assignment converts the value, as the argument `Arg`, before it looks at the object.
template <auto F, Name Arg>
int set_property(PyObject* self, PyObject* value, void*) noexcept {
  using P = typename Signature<decltype(F)>::Params;
  using Self = typename Split<P>::First;
  using Value = std::tuple_element_t<1, P>;
  try {
    if (value == nullptr) throw Raise{PyExc_AttributeError, "can't delete attribute"};
    Value converted = argument<Value>(Arg.text, value);
    check_thread(self);
    F(self_arg<Self>(self), std::move(converted));
    return 0;
  } catch (...) {
    set_error_from_current();
    return -1;
  }
}

template <auto F>
PyObject* text_of(PyObject* self) noexcept {
  using Self = typename Split<typename Signature<decltype(F)>::Params>::First;
  try {
    check_thread(self);
    return unicode(F(self_arg<Self>(self))).release();
  } catch (...) {
    set_error_from_current();
    return nullptr;
  }
}

template <auto F>
Py_hash_t hash_of(PyObject* self) noexcept {
  using Self = typename Split<typename Signature<decltype(F)>::Params>::First;
  try {
    check_thread(self);
    return F(self_arg<Self>(self));
  } catch (...) {
    set_error_from_current();
    return -1;
  }
}

template <auto F>
PyObject* compare(PyObject* self, PyObject* other, int op) noexcept {
  using Self = typename Split<typename Signature<decltype(F)>::Params>::First;
  try {
    check_thread(self);
    return F(self_arg<Self>(self), other, op).release();
  } catch (...) {
    set_error_from_current();
    return nullptr;
  }
}

template <auto F, Name Class, Name... Params>
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  using S = Signature<decltype(F)>;
  using Args = Convert<typename S::Params>;
  try {
    auto objects = bind<Class, Params...>(args, kwargs, Args::required);
    auto values = Args::template run<Params...>(objects);
    auto value = std::apply(F, std::move(values));
    Ref object = allocate(type);
    reinterpret_cast<Object*>(object.get())->native = new decltype(value)(std::move(value));
    return object.release();
  } catch (...) {
    set_error_from_current();
    return nullptr;
  }
}

template <class Fn>
PyCFunction c_function(Fn* f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

}  // namespace detail

// Entries of a class's method table. `doc` is "name($self, ...)\n--\n\n" and the docstring.
template <auto F, Name Function, Name... Params>
PyMethodDef method(const char* doc) {
  if constexpr (sizeof...(Params) == 0) {
    return {Function.text, detail::c_function(&detail::call_noargs<F>), METH_NOARGS, doc};
  } else {
    return {Function.text, detail::c_function(&detail::call_method<F, Function, Params...>),
            METH_VARARGS | METH_KEYWORDS, doc};
  }
}

template <auto F, Name Function, Name... Params>
PyMethodDef static_method(const char* doc) {
  return {Function.text, detail::c_function(&detail::call_function<F, Function, Params...>),
          METH_VARARGS | METH_KEYWORDS | METH_STATIC, doc};
}

// A module function, for PyCFunction_NewEx.
template <auto F, Name Function, Name... Params>
PyMethodDef function(const char* doc) {
  return {Function.text, detail::c_function(&detail::call_function<F, Function, Params...>),
          METH_VARARGS | METH_KEYWORDS, doc};
}

// Entries of a class's property table; a property without a setter is read-only. The assigned
// value converts as the argument `Arg` ("value" unless the property says otherwise).
template <auto Get>
PyGetSetDef property(const char* name, const char* doc = nullptr) {
  return {name, &detail::get_property<Get>, nullptr, doc, nullptr};
}
template <auto Get, auto Set, Name Arg = "value">
PyGetSetDef property(const char* name, const char* doc = nullptr) {
  return {name, &detail::get_property<Get>, &detail::set_property<Set, Arg>, doc, nullptr};
}

// Protocol slots. A constructor's parameters bind under `Params`; its function returns the
// native value of the new instance.
template <auto F>
PyType_Slot repr() {
  return {Py_tp_repr, reinterpret_cast<void*>(&detail::text_of<F>)};
}
template <auto F>
PyType_Slot str() {
  return {Py_tp_str, reinterpret_cast<void*>(&detail::text_of<F>)};
}
template <auto F>
PyType_Slot hash() {
  return {Py_tp_hash, reinterpret_cast<void*>(&detail::hash_of<F>)};
}
template <auto F>
PyType_Slot richcompare() {
  return {Py_tp_richcompare, reinterpret_cast<void*>(&detail::compare<F>)};
}
template <auto F, Name Class, Name... Params>
PyType_Slot constructor() {
  return {Py_tp_new, reinterpret_cast<void*>(&detail::construct<F, Class, Params...>)};
}

}  // namespace quarvel::py
