#pragma once

// The noexcept adapters between the interpreter's slots and plain C++ functions of native
// values. A member takes its receiver first (see Receive), then its arguments, and returns a
// native result or nothing; it raises by throwing. Every adapter runs the same steps: bind the
// arguments, convert them (From), borrow and check the
// receiver, call, release, and only then build the Python result (To); whatever escapes
// becomes the Python error (see set_error_from_current).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "python/py/args.hpp"
#include "python/py/object.hpp"
#include "python/py/to.hpp"

namespace quarvel::py {

// How a member's first parameter P is made from its object's native value: `with(value, call)`
// gives call what the member receives, holding whatever borrow that needs for the call only.
// By default P is a reference to the value itself; a class whose objects refer into a model
// specialises it (see python/shared.hpp).
template <class P>
struct Receive;

template <class T>
struct Receive<T&> {
  using Value = std::remove_const_t<T>;
  template <class Call>
  static decltype(auto) with(Value& value, Call&& call) {
    return call(value);
  }
};

namespace detail {

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  using Values = std::tuple<std::decay_t<A>...>;
};

template <class Tuple>
struct Split;
template <class Head, class... Rest>
struct Split<std::tuple<Head, Rest...>> {
  using First = Head;
  using Others = std::tuple<std::decay_t<Rest>...>;
};

template <auto F>
using Result = typename Signature<decltype(F)>::Result;
template <auto F>
using Receiver = typename Split<typename Signature<decltype(F)>::Args>::First;
template <auto F>
using Rest = typename Split<typename Signature<decltype(F)>::Args>::Others;
template <auto F>
using All = typename Signature<decltype(F)>::Values;

// A parameter that may be left out has a value for that case.
template <class T>
inline constexpr bool has_default = false;
template <class T>
inline constexpr bool has_default<std::optional<T>> = true;
template <class T, T Default>
inline constexpr bool has_default<Defaulted<T, Default>> = true;

// The arguments of a call bound to the signature `Sig` and converted to the types of `Tuple`,
// in signature order. `call` names the call in binding errors.
template <Name Sig, class Tuple>
struct Bound;
template <Name Sig, class... A>
struct Bound<Sig, std::tuple<A...>> {
  using P = Params<Sig>;
  static_assert(P::count == sizeof...(A), "the signature names as many parameters as there are");

  static std::array<PyObject*, P::count> bind(std::string_view call, PyObject* args,
                                              PyObject* kwargs) {
    std::array<PyObject*, P::count> objects{};
    py::bind(call, P::list, args, kwargs, objects);
    return objects;
  }

  static std::tuple<A...> convert(const std::array<PyObject*, P::count>& objects) {
    return convert(objects, std::index_sequence_for<A...>{});
  }

 private:
  template <size_t... I>
  static std::tuple<A...> convert(const std::array<PyObject*, P::count>& objects,
                                  std::index_sequence<I...>) {
    static_assert(((!P::list[I].omittable || has_default<A>) && ...),
                  "a parameter with a default is a std::optional or Defaulted");
    // Braced initialisation converts in signature order.
    return std::tuple<A...>{argument<A>(P::list[I].name, objects[I])...};
  }
};

// The Python object for what `run` returns, None for nothing.
template <class R, class Run>
PyObject* finish(Run&& run) {
  if constexpr (std::is_void_v<R>) {
    run();
    return Ref::borrow(Py_None).release();
  } else {
    return to_python(run()).release();
  }
}

// Calls F on the receiver made from `self` and the converted arguments. The receiver's borrow
// ends when this returns, before the result is converted.
template <auto F, class... A>
Result<F> call_on(PyObject* self, std::tuple<A...>& values) {
  using R = Receive<Receiver<F>>;
  return R::with(value<typename R::Value>(self), [&](auto&& receiver) -> Result<F> {
    return std::apply(
        [&](auto&... a) { return F(std::forward<decltype(receiver)>(receiver), std::move(a)...); },
        values);
  });
}

template <class Ret, class Body>
Ret guarded(Ret failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    set_error_from_current();
    return failure;
  }
}

// "Model.save" names the call; the member's own name is the part after the dot.
template <Name Call>
constexpr const char* member_name() {
  return Call.text + Call.view().rfind('.') + 1;
}

// The docstring in the interpreter's form: "save($self, path)\n--\n\n" and the text. Made once
// per member and kept for the process, as the method table that points at it.
template <auto F, Name Call, Name Sig, bool Self>
const char* doc(const char* text) {
  static const std::string made = [&] {
    std::string sig = Self ? (Params<Sig>::count == 0 ? "$self" : "$self, ") : "";
    return std::string(member_name<Call>()) + "(" + sig + std::string(Sig.view()) + ")\n--\n\n" +
           (text != nullptr ? text : "");
  }();
  return made.c_str();
}

template <auto F, Name Call, Name Sig>
PyObject* call_method(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
  return guarded<PyObject*>(nullptr, [&] {
    using B = Bound<Sig, Rest<F>>;
    auto values = B::convert(B::bind(Call.view(), args, kwargs));
    return finish<Result<F>>([&] { return call_on<F>(self, values); });
  });
}

// A module function or a static method: no receiver.
template <auto F, Name Call, Name Sig>
PyObject* call_function(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guarded<PyObject*>(nullptr, [&] {
    using B = Bound<Sig, All<F>>;
    auto values = B::convert(B::bind(Call.view(), args, kwargs));
    return finish<Result<F>>([&] { return std::apply(F, std::move(values)); });
  });
}

template <auto F>
PyObject* get_property(PyObject* self, void*) noexcept {
  return guarded<PyObject*>(nullptr, [&] {
    std::tuple<> none;
    return finish<Result<F>>([&] { return call_on<F>(self, none); });
  });
}

// An assignment converts the value, as the argument `Arg`, before it looks at the object.
template <auto F, Name Arg>
int set_property(PyObject* self, PyObject* value, void*) noexcept {
  return guarded<int>(-1, [&] {
    if (value == nullptr) throw Raise{PyExc_AttributeError, "can't delete attribute"};
    using Value = std::tuple_element_t<0, Rest<F>>;
    std::tuple<Value> values{argument<Value>(Arg.view(), value)};
    Ref done = Ref::steal(finish<Result<F>>([&] { return call_on<F>(self, values); }));
    return 0;
  });
}

// A slot taking the object alone (repr, str) or with the other operand and the operator
// (richcompare).
template <auto F, class... A>
PyObject* call_slot(PyObject* self, A... a) noexcept {
  return guarded<PyObject*>(nullptr, [&] {
    std::tuple<A...> values{a...};
    return finish<Result<F>>([&] { return call_on<F>(self, values); });
  });
}

// -1 is the interpreter's error mark: a hash of -1 is given as -2, as the interpreter does.
template <auto F>
Py_hash_t hash_of(PyObject* self) noexcept {
  return guarded<Py_hash_t>(-1, [&] {
    std::tuple<> none;
    Py_hash_t hash = call_on<F>(self, none);
    return hash == -1 ? -2 : hash;
  });
}

template <auto F, Name Sig>
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return guarded<PyObject*>(nullptr, [&] {
    using B = Bound<Sig, All<F>>;
    auto values = B::convert(B::bind(class_name(type), args, kwargs));
    return make(type, std::apply(F, std::move(values))).release();
  });
}

template <class Fn>
PyCFunction c_function(Fn* f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

}  // namespace detail

// Entries of a class's method table. `Call` is the call's qualified name ("Model.save"), `Sig`
// its parameters as the text signature shows them ("text, after=None"); the docstring text
// follows the signature.
template <auto F, Name Call, Name Sig = "">
PyMethodDef method(const char* doc = nullptr) {
  return {detail::member_name<Call>(), detail::c_function(&detail::call_method<F, Call, Sig>),
          METH_VARARGS | METH_KEYWORDS, detail::doc<F, Call, Sig, true>(doc)};
}

template <auto F, Name Call, Name Sig = "">
PyMethodDef static_method(const char* doc = nullptr) {
  return {detail::member_name<Call>(), detail::c_function(&detail::call_function<F, Call, Sig>),
          METH_VARARGS | METH_KEYWORDS | METH_STATIC, detail::doc<F, Call, Sig, false>(doc)};
}

// A module function, for PyCFunction_NewEx.
template <auto F, Name Call, Name Sig = "">
PyMethodDef function(const char* doc = nullptr) {
  return {detail::member_name<Call>(), detail::c_function(&detail::call_function<F, Call, Sig>),
          METH_VARARGS | METH_KEYWORDS, detail::doc<F, Call, Sig, false>(doc)};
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

// The constructor: its function returns the native value of the new instance.
template <auto F, Name Sig>
Constructor constructor() {
  return {&detail::construct<F, Sig>, Sig.text};
}

// Protocol slots.
template <auto F>
PyType_Slot repr() {
  return {Py_tp_repr, reinterpret_cast<void*>(&detail::call_slot<F>)};
}
template <auto F>
PyType_Slot str() {
  return {Py_tp_str, reinterpret_cast<void*>(&detail::call_slot<F>)};
}
template <auto F>
PyType_Slot hash() {
  return {Py_tp_hash, reinterpret_cast<void*>(&detail::hash_of<F>)};
}
template <auto F>
PyType_Slot richcompare() {
  return {Py_tp_richcompare, reinterpret_cast<void*>(&detail::call_slot<F, PyObject*, int>)};
}

}  // namespace quarvel::py
