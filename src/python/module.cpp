// The module's entry point: `import quarvel` calls PyInit_quarvel.

#include "python/py/module.hpp"
#include "python/exceptions.hpp"
#include "python/model.hpp"
#include "python/pass_hold.hpp"
#include "python/py/error.hpp"
#include "python/py/object.hpp"
#include "python/py/text.hpp"
#include "python/py/unlocked.hpp"

namespace quarvel {
namespace {

// The classes in the order they are added; each is defined, and registered, in its own file.
constexpr const char* classes[] = {
    "Model",     "Cell",         "Surface",       "Material", "Transform",
    "DataCard",  "Fill",         "TransformSpec", "Affine",   "KeywordEntry",
    "CellParam", "GeometryTerm", "Diagnostic",    "Problem",  "Expr",
};

// No method table here: parse and the private hooks are added by create, as functions bound to the
// module object.
PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "quarvel", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The classes are process-wide, so the module is made once and lives in one interpreter.
PyObject* the_module = nullptr;
// Stays -1 until the first import succeeds; after that it names the only interpreter that may
// import the module.
int64_t home_interpreter = -1;

py::Ref borrowed(PyObject* object) {
  return py::Ref::borrow(object);
}

// Builds the module: version, parse, every class of the list in order, the error types and the
// private hooks. A class that is not registered raises, so the module is dropped rather than kept
// part-made.
py::Ref create() {
  py::Ref module = py::check(PyModule_Create(&definition));
  PyObject* m = module.get();
  py::add(m, "__version__", py::unicode(QUARVEL_VERSION));
  // Static, because the function object keeps a pointer to its method definition for as long as it
  // lives.
  static PyMethodDef parse = parse_function();
  py::Ref name = py::unicode("quarvel");
  py::add(m, "parse", py::check(PyCFunction_NewEx(&parse, m, name.get())));
  for (const char* class_name : classes) {
    py::ClassBase* c = py::ClassBase::find(class_name);
    if (c == nullptr) throw py::Panic(std::string("class ") + class_name + " is not registered");
    py::add(m, class_name, borrowed(reinterpret_cast<PyObject*>(c->type())));
  }
  py::add(m, "MergeError", borrowed(merge_error_type()));
  py::add(m, "ReadError", borrowed(read_error_type()));
  py::add(m, "PanicException", borrowed(py::panic_type()));
  for (PyMethodDef& hook : pass_hold_functions())
    py::add_private(m, hook.ml_name, py::check(PyCFunction_NewEx(&hook, m, name.get())));
  py::add_private(m, "_unpickle", unpickle_function(m));
  py::close_at_exit();
  return module;
}

PyObject* init() {
  int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
  // -1 means the interpreter has already set an error, and Pending passes that error on.
  if (interpreter == -1) throw py::Pending{};
  if (home_interpreter != -1 && interpreter != home_interpreter) {
    throw py::Raise{PyExc_ImportError, "quarvel cannot be imported in a sub-interpreter"};
  }
  if (the_module == nullptr) {
    // Both are set only after create succeeds, so a failed import leaves them unchanged and the
    // next import tries again.
    the_module = create().release();
    home_interpreter = interpreter;
  }
  // Each import gets a new reference to the same module object.
  return py::Ref::borrow(the_module).release();
}

}  // namespace
}  // namespace quarvel

PyMODINIT_FUNC PyInit_quarvel() {
  try {
    return quarvel::init();
  } catch (...) {
    quarvel::py::set_error_from_current();
    return nullptr;
  }
}
