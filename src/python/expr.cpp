/*
 * Exposes the native geometry tree Expr to Python as quarvel.Expr through read-only properties, a
 * repr, str and value equality. Each property checks which alternative Expr::node holds with
 * std::get_if. A property that does not fit the node's kind gives None, or an empty list for
 * operands. To<Expr> wraps a tree in a new object so other bindings can return one.
 */
#include "python/expr.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/text/quote.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

// Declared ahead because the slot table names it in compare_values before its definition below.
extern py::Class<Expr> expr_class;

const SurfaceRef* surface_ref(const Expr& e) {
  const auto* s = std::get_if<Expr::Surface>(&e.node);
  return s != nullptr ? &s->ref : nullptr;
}

std::string kind(const Expr& e) {
  return std::string(e.kind_word());
}

std::optional<int64_t> surface(const Expr& e) {
  const SurfaceRef* ref = surface_ref(e);
  if (ref == nullptr) return std::nullopt;
  // The sign carries the side: a negative reference to surface 12 is reported as -12.
  return ref->negative ? -ref->id : ref->id;
}

std::optional<uint8_t> facet(const Expr& e) {
  const SurfaceRef* ref = surface_ref(e);
  if (ref == nullptr) return std::nullopt;
  return ref->facet;
}

std::optional<int64_t> cell(const Expr& e) {
  // Only a complement node names a cell; every other kind gives None.
  if (const auto* c = std::get_if<Expr::Complement>(&e.node)) return c->cell;
  return std::nullopt;
}

std::vector<Expr> operands(const Expr& e) {
  if (const auto* a = std::get_if<Expr::And>(&e.node)) return a->operands;
  if (const auto* o = std::get_if<Expr::Or>(&e.node)) return o->operands;
  // A Not node's single operand comes back as a one-item list; leaves give an empty list. The
  // operands are copied out of the tree.
  if (const auto* n = std::get_if<Expr::Not>(&e.node)) return {n->operand()};
  return {};
}

std::string text(const Expr& e) {
  return e.text();
}

std::string repr(const Expr& e) {
  return "Expr(" + quoted_form(e.text()) + ")";
}

PyGetSetDef properties[] = {
    py::property<&kind>("kind"), py::property<&surface>("surface"),   py::property<&facet>("facet"),
    py::property<&cell>("cell"), py::property<&operands>("operands"), {},
};

const PyType_Slot slots[] = {
    py::repr<&repr>(),
    py::str<&text>(),
    py::richcompare<&py::compare_values<expr_class, Expr>>(),
};

py::Class<Expr> expr_class({
    .name = "quarvel.Expr",
    .doc = "A cell's geometry as a tree, MCNP's precedence applied.",
    .getset = properties,
    .slots = slots,
});

}  // namespace
}  // namespace quarvel

namespace quarvel::py {

Ref To<Expr>::convert(Expr expr) {
  return expr_class.wrap(std::move(expr));
}

}  // namespace quarvel::py
