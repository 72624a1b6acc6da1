/*
 * Exposes TransformSpec to Python: a value whose form variant holds either a TRn number or inline
 * values with a degrees flag. The constructor makes the number form and the static method inline
 * makes the inline form. The number and values properties give an empty optional for the other
 * form. affine borrows the model's read view to resolve the spec and throws its failure as a read
 * error. repr and rich comparison are attached as slots, and To<TransformSpec> wraps a moved
 * value.
 */
#include "python/transform_spec.hpp"

#include "core/model/view.hpp"
#include "core/text/numtext.hpp"
#include "python/affine.hpp"
#include "python/convert.hpp"
#include "python/model.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

// TransformSpec(3) gives Number{3}; the number is not range-checked here.
TransformSpec construct(int64_t number) {
  return {TransformSpec::Number{number}};
}

// The count of values is checked by the reader, when the transform is used.
TransformSpec inline_values(std::vector<double> values, py::Defaulted<bool, false> degrees) {
  // degrees is false when the caller omits it.
  return {TransformSpec::Inline{std::move(values), degrees.value}};
}

std::optional<int64_t> number(const TransformSpec& spec) {
  if (const auto* n = std::get_if<TransformSpec::Number>(&spec.form)) return n->id;
  return std::nullopt;
}

std::optional<std::vector<double>> values(const TransformSpec& spec) {
  if (const auto* in = std::get_if<TransformSpec::Inline>(&spec.form)) return in->values;
  return std::nullopt;
}

// A Number form always reports false.
bool degrees(const TransformSpec& spec) {
  const auto* in = std::get_if<TransformSpec::Inline>(&spec.form);
  return in != nullptr && in->degrees;
}

Affine affine(const TransformSpec& spec, ModelArg model) {
  // The borrow lives only inside the lambda, so it has ended before a failure is thrown or the map
  // is returned.
  std::expected<Affine, Fault> map = [&] {
    auto borrowed = (*model)->read();
    return view::affine(spec, *borrowed);
  }();
  if (!map) throw read_error(map.error());
  return *map;
}

PyMethodDef methods[] = {
    py::static_method<&inline_values, "TransformSpec.inline", "values, degrees=False">(
        "Inline values, `o1 o2 o3 xx' yx' \u2026` as on a `TR` card; `degrees` for\n"
        "rotation entries given as angles (`*TRCL`, `*FILL`)."),
    py::method<&affine, "TransformSpec.affine", "model">(
        "The transform this names, as MCNP builds it; a `TRn` number is looked\n"
        "up in `model`."),
    {},
};

PyGetSetDef properties[] = {
    py::property<&number>("number"),
    py::property<&values>("values"),
    py::property<&degrees>("degrees"),
    {},
};

// Comparison goes through compare_values on the native TransformSpec values held by the two
// objects.
const PyType_Slot slots[] = {
    py::repr<&transform_spec_repr>(),
    py::richcompare<&py::compare_values<transform_spec_class, TransformSpec>>(),
};

}  // namespace

std::string transform_spec_repr(const TransformSpec& spec) {
  if (const auto* n = std::get_if<TransformSpec::Number>(&spec.form)) {
    return "TransformSpec(" + std::to_string(n->id) + ")";
  }
  // Any form that is not a Number is read as Inline. For values 1.0 and 0.0 with degrees set, the
  // output is TransformSpec.inline([a, b], degrees=True), where a and b are numtext::repr of each
  // value and the separator comes only between them.
  const auto& in = std::get<TransformSpec::Inline>(spec.form);
  std::string out = "TransformSpec.inline([";
  for (size_t i = 0; i < in.values.size(); ++i)
    out += (i == 0 ? "" : ", ") + numtext::repr(in.values[i]);
  return out + "], degrees=" + (in.degrees ? "True" : "False") + ")";
}

py::Class<TransformSpec> transform_spec_class({
    .name = "quarvel.TransformSpec",
    .doc = "A transform written on a cell: a `TRn` number, or inline values.",
    .constructor = py::constructor<&construct, "number">(),
    .methods = methods,
    .getset = properties,
    .slots = slots,
});

}  // namespace quarvel

namespace quarvel::py {

Ref To<TransformSpec>::convert(TransformSpec spec) {
  return transform_spec_class.wrap(std::move(spec));
}

}  // namespace quarvel::py
