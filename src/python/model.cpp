#include "python/model.hpp"

#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

py::Class<void> model_class({
    .name = "quarvel.Model",
    .doc = "A parsed MCNP model: lossless, typed access, cheap iterative editing.",
});

}  // namespace

PyTypeObject* model_type() {
  return model_class.type();
}

}  // namespace quarvel
