#include "python/lookups.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/view.hpp"
#include "core/readers/data.hpp"
#include "core/text/ascii.hpp"
#include "core/text/white_space.hpp"
#include "python/convert.hpp"
#include "python/handles/handles.hpp"
#include "python/py/adapt.hpp"
#include "python/shared.hpp"

namespace quarvel {
namespace {

using handles::CellCard;
using handles::DataCardCard;
using handles::Handle;
using handles::MaterialCard;
using handles::SurfaceCard;
using handles::TransformCard;

// The card the index of `Kind` gives for the id, when it is still there: one probe. Whether it
// is still a card of its class is the handle's check, at each later use.
template <class K, IdKind Kind>
std::optional<Handle<K>> by_id(HandleSource s, int64_t id) {
  const IdMap& index = s.model.index(Kind);
  auto found = index.find(id);
  if (found == index.end() || s.model.cst().get(found->second) == nullptr) return std::nullopt;
  return Handle<K>{s.ref, found->second};
}

// The cards in document order that a handle of K takes and `keep` keeps: every card of a
// duplicated id, and cards without a readable id too.
template <class K, class Keep>
std::vector<Handle<K>> listed(HandleSource s, Keep&& keep) {
  std::vector<Handle<K>> out;
  for (auto [slot, kind] : s.model.cst().entries()) {
    if (kind != K::kind) continue;
    const Card* card = handles::accepted<K>(s.model, slot);
    if (card != nullptr && keep(*card)) out.push_back({s.ref, slot});
  }
  return out;
}

template <class K>
std::vector<Handle<K>> all(HandleSource s) {
  return listed<K>(s, [](const Card&) { return true; });
}

std::optional<Handle<DataCardCard>> data_card(HandleSource s, std::string name) {
  std::optional<view::DataCard> card = s.model.data_card(name);
  if (!card) return std::nullopt;
  return Handle<DataCardCard>{s.ref, card->slot};
}

// With a mnemonic, the cards whose name before its closing digits is that mnemonic, letter case
// ignored: `m` lists M1, m2 and a bare M, but not MT1.
std::vector<Handle<DataCardCard>> data_cards(HandleSource s, std::optional<std::string> mnemonic) {
  if (!mnemonic) return all<DataCardCard>(s);
  std::string_view wanted = white_space::trim(*mnemonic);
  return listed<DataCardCard>(s, [&](const Card& card) {
    std::optional<DataHead> head = data::head(card);
    return head && ascii::iequals(head->name, wanted);
  });
}

std::vector<Handle<DataCardCard>> cell_parameter_cards(HandleSource s) {
  std::vector<Handle<DataCardCard>> out;
  for (const view::DataCard& card : s.model.cell_parameter_cards())
    out.push_back({s.ref, card.slot});
  return out;
}

std::vector<std::string> read_files(const Model& m) {
  std::vector<std::string> out;
  for (ReadFile& file : m.read_files())
    out.push_back(std::move(file.path));
  return out;
}

}  // namespace

// Made on first use: the Model class's table copies it while the globals are being made.
std::span<const PyMethodDef> lookup_methods() {
  static const PyMethodDef methods[] = {
      py::method<&by_id<CellCard, IdKind::Cell>, "Model.cell", "id">(),
      py::method<&by_id<SurfaceCard, IdKind::Surface>, "Model.surface", "id">(),
      py::method<&by_id<MaterialCard, IdKind::Material>, "Model.material", "id">(),
      py::method<&by_id<TransformCard, IdKind::Transform>, "Model.transform", "id">(),
      py::method<&all<CellCard>, "Model.cells">(),
      py::method<&all<SurfaceCard>, "Model.surfaces">(),
      py::method<&all<MaterialCard>, "Model.materials">(),
      py::method<&all<TransformCard>, "Model.transforms">(),
      py::method<&data_card, "Model.data_card", "name">(),
      py::method<&data_cards, "Model.data_cards", "mnemonic=None">(),
      py::method<&cell_parameter_cards, "Model.cell_parameter_cards">(),
      py::method<&read_files, "Model.read_files">(),
  };
  return methods;
}

}  // namespace quarvel
