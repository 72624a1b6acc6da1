// The class Problem; its members come with validation.

#include "python/py/object.hpp"

namespace quarvel {
namespace {

py::Class<void> problem_class({
    .name = "quarvel.Problem",
    .doc = "A dangling reference found by `Model.validate`.",
});

}  // namespace
}  // namespace quarvel
