// The live handle onto any data card.

#include "core/view.hpp"
#include "python/handles/frame.hpp"

namespace quarvel::handles {
namespace {

HandleClass<DataCardCard> data_card_class(
    "A live handle onto any data card, `Mn` and `TRn` included.");

}  // namespace

std::optional<std::string> DataCardCard::shown_name(const Model& m, uint32_t slot) {
  std::optional<std::string_view> name = view::DataCard{&m, slot}.name();
  if (!name) return std::nullopt;
  return std::string(*name);
}

py::Class<CardHandle>& DataCardCard::python_class() {
  return data_card_class.get();
}

}  // namespace quarvel::handles
