// The class Problem: one dangling reference that validation found, copied out of the model.

#include "python/problem.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/text/quote.hpp"
#include "python/py/adapt.hpp"
#include "python/py/object.hpp"

namespace quarvel {
namespace {

// What Python reads of a problem: the kind of the undefined id, the id, and the card that
// holds the reference (a cell, a surface or a data card by name). `fields` fills all but the
// message.
struct ProblemValue {
  std::string kind;
  int64_t id = 0;
  std::optional<int64_t> cell = std::nullopt;
  std::optional<int64_t> surface = std::nullopt;
  std::optional<std::string> card = std::nullopt;
  std::string message = {};
};

ProblemValue fields(const Problem::CellSurface& p) {
  return {.kind = "surface", .id = p.surface, .cell = p.cell};
}
ProblemValue fields(const Problem::CellMaterial& p) {
  return {.kind = "material", .id = p.material, .cell = p.cell};
}
ProblemValue fields(const Problem::CellCell& p) {
  return {.kind = "cell", .id = p.referred, .cell = p.cell};
}
ProblemValue fields(const Problem::CellUniverse& p) {
  return {.kind = "universe", .id = p.universe, .cell = p.cell};
}
ProblemValue fields(const Problem::CellTransform& p) {
  return {.kind = "transform", .id = p.transform, .cell = p.cell};
}
ProblemValue fields(const Problem::SurfaceTransform& p) {
  return {.kind = "transform", .id = p.transform, .surface = p.surface};
}
ProblemValue fields(const Problem::SurfaceSurface& p) {
  return {.kind = "surface", .id = p.referred, .surface = p.surface};
}
ProblemValue fields(const Problem::DataCard& p) {
  return {.kind = std::string(id_kind_word(p.kind)), .id = p.id, .card = p.card};
}

std::string kind(const ProblemValue& p) {
  return p.kind;
}
int64_t id(const ProblemValue& p) {
  return p.id;
}
std::optional<int64_t> cell(const ProblemValue& p) {
  return p.cell;
}
std::optional<int64_t> surface(const ProblemValue& p) {
  return p.surface;
}
std::optional<std::string> card(const ProblemValue& p) {
  return p.card;
}
std::string message(const ProblemValue& p) {
  return p.message;
}

std::string repr(const ProblemValue& p) {
  return "Problem(" + quoted_form(p.message) + ")";
}

PyGetSetDef properties[] = {
    py::property<&kind>("kind"),
    py::property<&id>("id"),
    py::property<&cell>("cell"),
    py::property<&surface>("surface"),
    py::property<&card>("card"),
    py::property<&message>("message"),
    {},
};

const PyType_Slot slots[] = {py::repr<&repr>(), py::str<&message>()};

py::Class<ProblemValue> problem_class({
    .name = "quarvel.Problem",
    .doc = "A dangling reference found by `Model.validate`.",
    .getset = properties,
    .slots = slots,
});

}  // namespace
}  // namespace quarvel

namespace quarvel::py {

Ref To<Problem>::convert(const Problem& problem) {
  ProblemValue value = std::visit([](const auto& form) { return fields(form); }, problem.form);
  value.message = problem.text();
  return problem_class.wrap(std::move(value));
}

}  // namespace quarvel::py
