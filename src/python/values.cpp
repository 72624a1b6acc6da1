// The value classes; their members come with their own files.

#include "python/py/object.hpp"

namespace quarvel {
namespace {

// Each object here carries only a name and a docstring, with no properties, methods or slots, and
// the unnamed namespace keeps every one local to this file.
py::Class<void> fill_class({
    .name = "quarvel.Fill",
    .doc = "A cell's `FILL` value: one universe, or a lattice array.",
});

py::Class<void> transform_spec_class({
    .name = "quarvel.TransformSpec",
    .doc = "A transform written on a cell: a `TRn` number, or inline values.",
});

// The doc fixes the convention: a point's main coordinates are the rotation applied to its
// auxiliary coordinates plus the translation.
py::Class<void> affine_class({
    .name = "quarvel.Affine",
    .doc = "The map from an auxiliary frame to the main one:\n"
           "`main = rotation \u00b7 aux + translation`. Column `k` of `rotation` is\n"
           "auxiliary axis `k` in main coordinates.",
});

py::Class<void> keyword_entry_class({
    .name = "quarvel.KeywordEntry",
    .doc = "One `keyword [=] values` entry of a data card.",
});

py::Class<void> cell_param_class({
    .name = "quarvel.CellParam",
    .doc = "One `keyword[:particle][=]value` entry on a cell card.",
});

py::Class<void> geometry_term_class({
    .name = "quarvel.GeometryTerm",
    .doc = "One term of a cell's geometry expression, in file order.",
});

// Problem's doc ties it to what Model.validate reports.
py::Class<void> problem_class({
    .name = "quarvel.Problem",
    .doc = "A dangling reference found by `Model.validate`.",
});

py::Class<void> expr_class({
    .name = "quarvel.Expr",
    .doc = "A cell's geometry as a tree, MCNP's precedence applied.",
});

}  // namespace
}  // namespace quarvel
