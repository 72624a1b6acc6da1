#include "python/handles.hpp"

#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

py::Class<void> cell_class({
    .name = "quarvel.Cell",
    .doc = "A live handle onto a cell card. Reads reflect current model state; a handle to\n"
           "a removed cell raises `ValueError` on use.",
});

py::Class<void> surface_class({
    .name = "quarvel.Surface",
    .doc = "A live handle onto a surface card.",
});

py::Class<void> material_class({
    .name = "quarvel.Material",
    .doc = "A live handle onto an `Mn` material card.",
});

py::Class<void> transform_class({
    .name = "quarvel.Transform",
    .doc = "A live handle onto a `TRn` / `*TRn` transform card.",
});

py::Class<void> data_card_class({
    .name = "quarvel.DataCard",
    .doc = "A live handle onto any data card, `Mn` and `TRn` included.",
});

}  // namespace

PyTypeObject* cell_type() {
  return cell_class.type();
}
PyTypeObject* surface_type() {
  return surface_class.type();
}
PyTypeObject* material_type() {
  return material_class.type();
}
PyTypeObject* transform_type() {
  return transform_class.type();
}
PyTypeObject* data_card_type() {
  return data_card_class.type();
}

}  // namespace quarvel
