#include "python/py/args.hpp"

namespace quarvel::py {

void name_argument(const char* name) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (type != PyExc_TypeError) {
    PyErr_Restore(type, value, traceback);
    return;
  }
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref old_type = Ref::steal(type), old_value = Ref::steal(value),
      old_traceback = Ref::steal(traceback);
  PyErr_Format(PyExc_TypeError, "argument '%s': %S", name, old_value.get());
  Ref cause = Ref::steal(PyException_GetCause(old_value.get()));
  if (!cause) return;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyException_SetCause(value, cause.release());
  PyErr_Restore(type, value, traceback);
}

std::string bind_format(std::string_view function, size_t required, size_t total) {
  std::string format(required, 'O');
  if (total > required) format += '|' + std::string(total - required, 'O');
  return format + ':' + std::string(function);
}

}  // namespace quarvel::py
