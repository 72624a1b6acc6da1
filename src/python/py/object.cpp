#include "python/py/object.hpp"

#include <new>
#include <string>
#include <vector>

namespace quarvel::py {
namespace {

// "quarvel::Model": the class path that thread-binding messages name.
std::string class_path(PyObject* self) {
  return "quarvel::" + type_name(self);
}

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  try {
    Ref name = check(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__"));
    throw Raise{PyExc_TypeError, "No constructor defined for " + str(name.get())};
  } catch (...) {
    set_error_from_current();
    return nullptr;
  }
}

}  // namespace

Ref allocate(PyTypeObject* type) {
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  Ref object = check(alloc(type, 0));
  auto* o = reinterpret_cast<Object*>(object.get());
  new (&o->owner) std::thread::id(std::this_thread::get_id());
  o->native = nullptr;
  return object;
}

void check_thread(PyObject* self) {
  if (reinterpret_cast<Object*>(self)->owner != std::this_thread::get_id()) {
    throw Panic(class_path(self) + " is unsendable, but sent to another thread");
  }
}

void release(PyObject* self, void (*destroy)(void*)) noexcept {
  auto* o = reinterpret_cast<Object*>(self);
  PyTypeObject* type = Py_TYPE(self);
  if (o->native != nullptr) {
    if (o->owner == std::this_thread::get_id()) {
      destroy(o->native);
    } else {
      // Deleting another thread's value could race with that thread: keep it, and say so.
      PyObject *error_type, *value, *traceback;
      PyErr_Fetch(&error_type, &value, &traceback);
      try {
        std::string message =
            class_path(self) + " is unsendable, but is being dropped on another thread";
        PyErr_SetString(PyExc_RuntimeError, message.c_str());
      } catch (...) {
        set_error_from_current();
      }
      PyErr_WriteUnraisable(reinterpret_cast<PyObject*>(type));
      PyErr_Restore(error_type, value, traceback);
    }
  }
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free(self);
  Py_DECREF(type);
}

PyTypeObject* make_type(const ClassSpec& spec, destructor dealloc) {
  std::vector<PyType_Slot> slots = {
      {Py_tp_doc, const_cast<char*>(spec.doc)},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
  };
  if (spec.methods != nullptr) slots.push_back({Py_tp_methods, spec.methods});
  if (spec.getset != nullptr) slots.push_back({Py_tp_getset, spec.getset});
  bool has_new = false;
  for (const PyType_Slot& slot : spec.slots) {
    slots.push_back(slot);
    has_new |= slot.slot == Py_tp_new;
  }
  if (!has_new) slots.push_back({Py_tp_new, reinterpret_cast<void*>(&no_constructor)});
  slots.push_back({0, nullptr});
  PyType_Spec type_spec = {spec.name, static_cast<int>(sizeof(Object)), 0, Py_TPFLAGS_DEFAULT,
                           slots.data()};
  return reinterpret_cast<PyTypeObject*>(check(PyType_FromSpec(&type_spec)).release());
}

}  // namespace quarvel::py
