// The live card-handle classes; their members come with the handle frame.

#include "python/shared.hpp"

namespace quarvel {
namespace {

// Every one of these classes wraps the same native CardHandle, so the class object is the only
// thing that tells a cell handle from a surface handle.
py::Class<CardHandle> cell_class({
    .name = "quarvel.Cell",
    .doc = "A live handle onto a cell card. Reads reflect current model state; a handle to\n"
           "a removed cell raises `ValueError` on use.",
});

py::Class<CardHandle> surface_class({
    .name = "quarvel.Surface",
    .doc = "A live handle onto a surface card.",
});

py::Class<CardHandle> material_class({
    .name = "quarvel.Material",
    .doc = "A live handle onto an `Mn` material card.",
});

py::Class<CardHandle> transform_class({
    .name = "quarvel.Transform",
    .doc = "A live handle onto a `TRn` / `*TRn` transform card.",
});

// Its doc says it takes `Mn` and `TRn` cards too, so one card can be reached through this class
// and Material or Transform.
py::Class<CardHandle> data_card_class({
    .name = "quarvel.DataCard",
    .doc = "A live handle onto any data card, `Mn` and `TRn` included.",
});

}  // namespace
}  // namespace quarvel
