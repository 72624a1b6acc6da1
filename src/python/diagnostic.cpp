#include "python/diagnostic.hpp"

#include <cstdint>
#include <vector>

#include "core/text/quote.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

// A diagnostic as its Python object holds it: a garbage deck gives millions, so the fields are
// C values, converted when read, and the text is a str shared with the other diagnostics of
// the same list.
struct Shown {
  py::Ref message;
  uint64_t start;
  uint64_t end;
  Severity severity;
};

std::string severity(const Shown& d) {
  return std::string(severity_word(d.severity));
}
py::Ref message(const Shown& d) {
  return py::Ref::borrow(d.message.get());
}
uint64_t start(const Shown& d) {
  return d.start;
}
uint64_t end(const Shown& d) {
  return d.end;
}

std::string repr(const Shown& d) {
  return "Diagnostic(" + severity(d) + ": " + quoted_form(py::utf8(d.message.get())) + ")";
}

PyGetSetDef properties[] = {
    py::property<&severity>("severity"),
    py::property<&message>("message"),
    py::property<&start>("start"),
    py::property<&end>("end"),
    {},
};

const PyType_Slot slots[] = {py::repr<&repr>()};

py::Class<Shown> diagnostic_class({
    .name = "quarvel.Diagnostic",
    .doc = "A problem recorded while parsing; the offending bytes are still preserved.",
    .getset = properties,
    .slots = slots,
});

}  // namespace
}  // namespace quarvel

namespace quarvel::py {

Ref To<Diagnostics>::convert(const Diagnostics& diagnostics) {
  std::vector<Ref> texts(diagnostics.text_count());
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(diagnostics.size())));
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    auto [d, number] = diagnostics.without_text(i);
    if (!texts[number]) texts[number] = unicode(diagnostics.text(number));
    Ref item =
        diagnostic_class.wrap(Shown{Ref::borrow(texts[number].get()), d.start, d.end, d.severity});
    check(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release()));
  }
  return list;
}

}  // namespace quarvel::py
