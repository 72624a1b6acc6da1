#pragma once

#include "core/model/model.hpp"
#include "python/py/object.hpp"
#include "python/py/to.hpp"
#include "python/shared.hpp"

namespace quarvel {

// The class Model; its objects hold a SharedModel of their own.
extern py::Class<ModelRef> model_class;

// A Model object given as an argument: `*arg` is its SharedModel, to borrow for the native
// work (`arg->read()`). Converting it checks the class; the calling thread is checked once the
// whole argument is converted.
using ModelArg = py::Instance<model_class>;

// quarvel.parse(text).
PyMethodDef parse_function();

// quarvel._unpickle(text), the function that `Model.__reduce__` names, for `module`.
py::Ref unpickle_function(PyObject* module);

}  // namespace quarvel

namespace quarvel::py {

// A new Python Model owning the native model in a SharedModel of its own.
template <>
struct To<Model> {
  static Ref convert(Model model);
};

}  // namespace quarvel::py
