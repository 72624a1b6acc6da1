// The module's entry point: `import quarvel` calls PyInit_quarvel.

#include "python/py/module.hpp"
#include "python/diagnostic.hpp"
#include "python/exceptions.hpp"
#include "python/handles.hpp"
#include "python/model.hpp"
#include "python/py/error.hpp"
#include "python/py/text.hpp"
#include "python/values.hpp"

namespace quarvel {
namespace {

struct Registration {
  const char* name;
  PyTypeObject* (*type)();
};

// The classes in the order they are added.
constexpr Registration classes[] = {
    {"Model", model_type},
    {"Cell", cell_type},
    {"Surface", surface_type},
    {"Material", material_type},
    {"Transform", transform_type},
    {"DataCard", data_card_type},
    {"Fill", fill_type},
    {"TransformSpec", transform_spec_type},
    {"Affine", affine_type},
    {"KeywordEntry", keyword_entry_type},
    {"CellParam", cell_param_type},
    {"GeometryTerm", geometry_term_type},
    {"Diagnostic", diagnostic_type},
    {"Problem", problem_type},
    {"Expr", expr_type},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "quarvel", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The classes are process-wide, so the module is made once and lives in one interpreter.
PyObject* the_module = nullptr;
int64_t home_interpreter = -1;

py::Ref borrowed(PyObject* object) {
  return py::Ref::borrow(object);
}

py::Ref create() {
  py::Ref module = py::check(PyModule_Create(&definition));
  PyObject* m = module.get();
  py::add(m, "__version__", py::unicode(QUARVEL_VERSION));
  static PyMethodDef parse = parse_function();
  py::Ref name = py::unicode("quarvel");
  py::add(m, "parse", py::check(PyCFunction_NewEx(&parse, m, name.get())));
  for (const Registration& c : classes) {
    py::add(m, c.name, borrowed(reinterpret_cast<PyObject*>(c.type())));
  }
  py::add(m, "MergeError", borrowed(merge_error_type()));
  py::add(m, "ReadError", borrowed(read_error_type()));
  return module;
}

PyObject* init() {
  int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (interpreter == -1) throw py::Pending{};
  if (home_interpreter != -1 && interpreter != home_interpreter) {
    throw py::Raise{PyExc_ImportError, "quarvel cannot be imported in a sub-interpreter"};
  }
  if (the_module == nullptr) {
    the_module = create().release();
    home_interpreter = interpreter;
  }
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
