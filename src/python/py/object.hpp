#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/py/args.hpp"
#include "python/py/error.hpp"
#include "python/py/text.hpp"

namespace quarvel::py {

// What every instance of every class starts with: which native type its value is once that is
// constructed (null before, and for a class without a value). An object belongs to no thread:
// every use holds the interpreter lock, or the borrow of the model it refers to.
// The value follows at value_offset<V>, inside the object: the type's basic size covers it.
struct Header {
  PyObject_HEAD const void* value_type;
};

template <class V>
inline constexpr size_t value_offset = (sizeof(Header) + alignof(V) - 1) / alignof(V) * alignof(V);

template <class V>
inline constexpr size_t basic_size = value_offset<V> + sizeof(V);
template <>
inline constexpr size_t basic_size<void> = sizeof(Header);

// A distinct address per native type.
template <class V>
inline constexpr char type_tag = 0;

inline Header* header(PyObject* self) {
  return reinterpret_cast<Header*>(self);
}

// The native value of `self`; an internal failure when it holds no V (a member table put on
// the wrong class).
template <class V>
V& value(PyObject* self) {
  if (header(self)->value_type != &type_tag<V>) throw Panic("object holds no value of this type");
  return *std::launder(reinterpret_cast<V*>(reinterpret_cast<char*>(self) + value_offset<V>));
}

// A new instance of `type`, holding `v` moved in place.
Ref allocate(PyTypeObject* type);
template <class V>
Ref make(PyTypeObject* type, V&& v) {
  using T = std::remove_cvref_t<V>;
  Ref object = allocate(type);
  new (reinterpret_cast<char*>(object.get()) + value_offset<T>) T(std::forward<V>(v));
  header(object.get())->value_type = &type_tag<T>;
  return object;
}

// Frees an instance, on whatever thread drops it, once `destroy` has destroyed its value.
void release(PyObject* self, void (*destroy)(PyObject*)) noexcept;

// A constructor: the tp_new adapter and the parameters of its text signature.
struct Constructor {
  newfunc function = nullptr;
  const char* params = nullptr;
};

// What a class is made of: its full name ("quarvel.Model"), its docstring, its constructor
// (none: calling the class raises TypeError "No constructor defined for {}"), its member
// tables (static, ended by an empty entry) and its other protocol slots.
struct ClassSpec {
  const char* name;
  const char* doc;
  Constructor constructor = {};
  PyMethodDef* methods = nullptr;
  PyGetSetDef* getset = nullptr;
  std::span<const PyType_Slot> slots = {};
};

// One member table from its parts in order, ended by the empty entry that the interpreter
// looks for: a class puts shared members around its own. Kept for the process, as ClassSpec
// points into it.
template <class Entry>
std::vector<Entry> table(std::initializer_list<std::span<const Entry>> parts) {
  std::vector<Entry> out;
  for (std::span<const Entry> part : parts)
    out.insert(out.end(), part.begin(), part.end());
  out.push_back({});
  return out;
}

// A class of the module. Defining one (a global in the class's file) registers it under its
// name; its type object is made on first use and kept for the rest of the process.
class ClassBase {
 public:
  ClassBase(const ClassSpec& spec, size_t basic_size, destructor dealloc);
  ClassBase(const ClassBase&) = delete;

  PyTypeObject* type();
  // The class's name without the module ("Model").
  std::string_view name() const;

  // The registered class of that name; null when there is none.
  static ClassBase* find(std::string_view name);

 private:
  ClassSpec spec_;
  size_t basic_size_;
  destructor dealloc_;
  PyTypeObject* type_ = nullptr;
};

// A class whose instances hold a V inside the object (V void: nothing).
template <class V>
class Class : public ClassBase {
 public:
  explicit Class(const ClassSpec& spec) : ClassBase(spec, basic_size<V>, &dealloc) {}

  // A new instance holding `v`.
  template <class U = V>
  Ref wrap(U v) {
    return make(type(), std::move(v));
  }

  // Whether `object` is an instance of this class.
  bool holds(PyObject* object) { return PyObject_TypeCheck(object, type()) != 0; }

  // The value of an instance of this class; TypeError "'{}' object cannot be converted to
  // '{}'" for any other object.
  template <class U = V>
  U& extract(PyObject* object) {
    if (!holds(object)) throw Raise{PyExc_TypeError, cannot_convert(object, name())};
    return value<U>(object);
  }

 private:
  static void dealloc(PyObject* self) noexcept {
    release(self, [](PyObject* object) {
      if constexpr (!std::is_void_v<V>) {
        if (header(object)->value_type == &type_tag<V>) value<V>(object).~V();
      }
    });
  }
};

// Rich comparison by value for the class C of V: `==` and `!=` against another instance of C
// compare the values; anything else, orderings included, is NotImplemented.
template <auto& C, class V>
Ref compare_values(const V& self, PyObject* other, int op) {
  if ((op != Py_EQ && op != Py_NE) || !C.holds(other)) return Ref::borrow(Py_NotImplemented);
  bool equal = self == value<V>(other);
  return Ref::borrow(equal == (op == Py_EQ) ? Py_True : Py_False);
}

// Another object of ours passed as an argument (`merge(others)`, `after=handle`): checked to
// be of class `C` and kept alive for the call.
template <auto& C>
struct Instance {
  Ref object;
  auto& operator*() const { return C.extract(object.get()); }
  auto* operator->() const { return &**this; }
};

template <auto& C>
struct From<Instance<C>> {
  static Instance<C> convert(PyObject* object) {
    C.extract(object);
    return {Ref::borrow(object)};
  }
};

}  // namespace quarvel::py
