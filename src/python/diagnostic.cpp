#include "python/diagnostic.hpp"

#include "core/quote.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

std::string severity(const Diagnostic& d) {
  return std::string(severity_word(d.severity));
}
std::string message(const Diagnostic& d) {
  return d.message;
}
size_t start(const Diagnostic& d) {
  return d.start;
}
size_t end(const Diagnostic& d) {
  return d.end;
}

std::string repr(const Diagnostic& d) {
  return "Diagnostic(" + severity(d) + ": " + quoted_form(d.message) + ")";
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
}  // namespace quarvel

namespace quarvel::py {

Ref To<Diagnostic>::convert(Diagnostic diagnostic) {
  return diagnostic_class.wrap(std::move(diagnostic));
}

}  // namespace quarvel::py
