#include "python/diagnostic.hpp"

#include "core/quote.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

py::Ref severity(Diagnostic& d) {
  return py::unicode(severity_word(d.severity));
}
py::Ref message(Diagnostic& d) {
  return py::unicode(d.message);
}
py::Ref start(Diagnostic& d) {
  return py::check(PyLong_FromSize_t(d.start));
}
py::Ref end(Diagnostic& d) {
  return py::check(PyLong_FromSize_t(d.end));
}

std::string repr(Diagnostic& d) {
  return "Diagnostic(" + std::string(severity_word(d.severity)) + ": " + quoted_form(d.message) +
         ")";
}

PyGetSetDef properties[] = {
    py::property<&severity>("severity"),
    py::property<&message>("message"),
    py::property<&start>("start"),
    py::property<&end>("end"),
    {},
};

const PyType_Slot slots[] = {py::repr<&repr>()};

py::Class<Diagnostic> diagnostic_class({
    .name = "quarvel.Diagnostic",
    .doc = "A problem recorded while parsing; the offending bytes are still preserved.",
    .getset = properties,
    .slots = slots,
});

}  // namespace

PyTypeObject* diagnostic_type() {
  return diagnostic_class.type();
}

py::Ref diagnostic_list(std::span<const Diagnostic> diagnostics) {
  py::Ref list = py::check(PyList_New(static_cast<Py_ssize_t>(diagnostics.size())));
  for (size_t i = 0; i < diagnostics.size(); ++i)
    py::check(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i),
                             diagnostic_class.wrap(diagnostics[i]).release()));
  return list;
}

}  // namespace quarvel
