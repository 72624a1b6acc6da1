/*
 * Makes the Python type objects for the module's native classes and manages the memory of their
 * instances. Each ClassBase registers itself at construction in a process-wide list that find
 * searches by short name. type() builds the type object lazily from the ClassSpec and caches it.
 * allocate and release pair the type's own allocation and free slots, and the value_type field in
 * each header records whether a value was constructed.
 */
#include "python/py/object.hpp"

#include <string>
#include <vector>

namespace quarvel::py {
namespace {

// Throwing and catching a Raise reuses set_error_from_current to set the TypeError; a Pending from
// class_name is caught the same way and keeps its own error.
PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  try {
    throw Raise{PyExc_TypeError, "No constructor defined for " + class_name(type)};
  } catch (...) {
    set_error_from_current();
    return nullptr;
  }
}

// A function-local static is made on first call, so it exists when a ClassBase global in another
// file registers during static initialisation.
std::vector<ClassBase*>& registry() {
  static std::vector<ClassBase*> classes;
  return classes;
}

}  // namespace

Ref allocate(PyTypeObject* type) {
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  Ref object = check(alloc(type, 0));
  // Null until make constructs a value, so dealloc destroys nothing in an object whose value was
  // never placed.
  header(object.get())->value_type = nullptr;
  return object;
}

void release(PyObject* self, void (*destroy)(PyObject*)) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  // The value is destroyed while its memory is still valid; the type is read beforehand because
  // self is gone after free.
  destroy(self);
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free(self);
  // Instances of a heap type hold a reference to their type, given back once the object is freed.
  Py_DECREF(type);
}

ClassBase::ClassBase(const ClassSpec& spec, size_t basic_size, destructor dealloc)
    : spec_(spec), basic_size_(basic_size), dealloc_(dealloc) {
  registry().push_back(this);
}

std::string_view ClassBase::name() const {
  std::string_view full = spec_.name;
  // With no dot, rfind yields npos and npos + 1 wraps to 0, giving the whole name; "quarvel.Model"
  // gives "Model".
  return full.substr(full.rfind('.') + 1);
}

ClassBase* ClassBase::find(std::string_view name) {
  for (ClassBase* c : registry())
    if (c->name() == name) return c;
  return nullptr;
}

PyTypeObject* ClassBase::type() {
  if (type_ != nullptr) return type_;
  // With a constructor, the docstring starts with its text signature.
  std::string doc =
      spec_.constructor.function == nullptr
          ? std::string(spec_.doc)
          : std::string(name()) + "(" + spec_.constructor.params + ")\n--\n\n" + spec_.doc;
  std::vector<PyType_Slot> slots = {
      {Py_tp_doc, doc.data()},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_)},
      {Py_tp_new, spec_.constructor.function != nullptr
                      ? reinterpret_cast<void*>(spec_.constructor.function)
                      : reinterpret_cast<void*>(&no_constructor)},
  };
  if (spec_.methods != nullptr) slots.push_back({Py_tp_methods, spec_.methods});
  if (spec_.getset != nullptr) slots.push_back({Py_tp_getset, spec_.getset});
  slots.insert(slots.end(), spec_.slots.begin(), spec_.slots.end());
  // The spec's own slots come after the standard ones, and the list ends with the zero entry the
  // interpreter stops at.
  slots.push_back({0, nullptr});
  PyType_Spec type_spec = {spec_.name, static_cast<int>(basic_size_), 0, Py_TPFLAGS_DEFAULT,
                           slots.data()};
  type_ = reinterpret_cast<PyTypeObject*>(check(PyType_FromSpec(&type_spec)).release());
  return type_;
}

}  // namespace quarvel::py
