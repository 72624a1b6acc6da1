#pragma once

#include <span>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "python/py/error.hpp"
#include "python/py/text.hpp"

namespace quarvel::py {

// The layout of every instance of every class: the thread that made it and the native value,
// which tp_dealloc deletes. The struct itself stays trivially destructible.
struct Object {
  PyObject_HEAD std::thread::id owner;
  void* native;
};

// A new instance of `type` without a native value yet, bound to the calling thread.
Ref allocate(PyTypeObject* type);
// Panic unless the calling thread made `self`: objects are bound to their thread.
void check_thread(PyObject* self);

template <class T>
T& native(PyObject* self) {
  return *static_cast<T*>(reinterpret_cast<Object*>(self)->native);
}

// Frees an instance. Its native value is deleted by `destroy` only on the thread that made it;
// on any other thread it is left allocated and a RuntimeError goes to the unraisable hook.
void release(PyObject* self, void (*destroy)(void*)) noexcept;

// What a class is made of: its full name ("quarvel.Model"), its docstring (starting with the
// constructor's text signature when it has one), its member tables (static, ended by an empty
// entry) and its protocol slots. Without a Py_tp_new slot, calling the class raises TypeError
// "No constructor defined for {}".
struct ClassSpec {
  const char* name;
  const char* doc;
  PyMethodDef* methods = nullptr;
  PyGetSetDef* getset = nullptr;
  std::span<const PyType_Slot> slots = {};
};

// Makes the heap type: no subclassing, no instance __dict__, no weak references.
PyTypeObject* make_type(const ClassSpec& spec, destructor dealloc);

// A Python class whose instances hold a T. The type object is made on first use and kept for
// the rest of the process; instances are made here or by the class's constructor. T is void
// for a class that holds nothing.
template <class T>
class Class {
 public:
  constexpr explicit Class(ClassSpec spec) : spec_(spec) {}

  PyTypeObject* type() {
    if (type_ == nullptr) type_ = make_type(spec_, &dealloc);
    return type_;
  }

  // A new instance holding `value`.
  template <class U = T>
  Ref wrap(U value) {
    Ref object = allocate(type());
    reinterpret_cast<Object*>(object.get())->native = new U(std::move(value));
    return object;
  }

  // The value of an instance of this class; TypeError "'{}' object cannot be converted to
  // '{}'" for any other object. The caller checks the thread.
  template <class U = T>
  U& extract(PyObject* object) {
    if (!PyObject_TypeCheck(object, type())) throw Raise{PyExc_TypeError, wrong_class(object)};
    return native<U>(object);
  }

  static void dealloc(PyObject* self) noexcept {
    release(self, [](void* value) {
      if constexpr (!std::is_void_v<T>) delete static_cast<T*>(value);
    });
  }

 private:
  std::string wrong_class(PyObject* object) const {
    std::string_view name = spec_.name;
    return cannot_convert(object, name.substr(name.rfind('.') + 1));
  }

  ClassSpec spec_;
  PyTypeObject* type_ = nullptr;
};

}  // namespace quarvel::py
