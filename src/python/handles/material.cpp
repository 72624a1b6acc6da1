// The live handle onto an `Mn` material card.

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/model/view.hpp"
#include "core/text/ascii.hpp"
#include "edit/material_mut.hpp"
#include "python/convert.hpp"
#include "python/handles/frame.hpp"

namespace quarvel::handles {
namespace {

// A material's keywords, name in lower case to value text, sorted by name so that the dict
// made of them iterates in that order whatever the order on the card.
struct Keywords {
  std::vector<std::pair<std::string, std::string>> sorted;
};

}  // namespace
}  // namespace quarvel::handles

namespace quarvel::py {

template <>
struct To<handles::Keywords> {
  static Ref convert(handles::Keywords keywords) {
    Ref dict = check(PyDict_New());
    for (const auto& [name, value] : keywords.sorted)
      check(PyDict_SetItem(dict.get(), unicode(name).get(), unicode(value).get()));
    return dict;
  }
};

}  // namespace quarvel::py

namespace quarvel::handles {
namespace {

using Reading = Read<MaterialCard>;
using Writing = Write<MaterialCard>;

std::vector<std::tuple<std::string, double>> entries(Reading c) {
  std::vector<std::tuple<std::string, double>> out;
  for (MaterialEntry& entry : view_of(c).entries())
    out.emplace_back(std::move(entry.zaid), entry.fraction);
  return out;
}

Keywords keywords(Reading c) {
  auto read = view_of(c).keywords();
  if (!read) throw read_error(read.error());
  Keywords out;
  for (const KeywordEntry& entry : *read) {
    std::string name(entry.name);
    std::ranges::transform(name, name.begin(), ascii::lower);
    out.sorted.emplace_back(std::move(name), std::string(entry.values.text()));
  }
  std::ranges::sort(out.sorted);
  return out;
}

std::optional<size_t> entry_index(Reading c, std::string zaid) {
  return view_of(c).entry_index(zaid);
}

// The entry an `entry` argument names: its ZAID (a str) or its index, negative from the end.
// Read under a shared borrow of its own, once the method's other arguments are converted.
size_t resolve_entry(CardHandle& handle, PyObject* entry) {
  auto with_material = [&](auto read) {
    return py::Receive<Reading>::with(handle, [&](Reading c) { return read(view_of(c)); });
  };
  if (PyUnicode_Check(entry)) {
    std::string zaid = py::utf8(entry);
    std::optional<size_t> found =
        with_material([&](view::Material m) { return m.entry_index(zaid); });
    if (!found) throw py::Raise{PyExc_ValueError, "no entry with ZAID " + zaid};
    return *found;
  }
  int64_t index = 0;
  try {
    index = to_int64(entry);
  } catch (const py::Pending&) {
    PyErr_Clear();
    throw py::Raise{PyExc_TypeError, "an entry is its index (int) or its ZAID (str)"};
  }
  // A run of edits on one long material counts its entries from those its last edit noted.
  auto count = static_cast<int64_t>([&] {
    SharedModel::Read m = handle.model->read();
    Reading c = read_checked<MaterialCard>(*m, handle.slot);
    std::optional<size_t> noted = edit::noted_entry_count(*m, m.cache(), handle.slot);
    return noted ? *noted : view_of(c).entry_count();
  }());
  int64_t resolved = index < 0 ? index + count : index;
  if (resolved < 0 || resolved >= count) {
    throw py::Raise{PyExc_ValueError, "entry " + std::to_string(index) + " is out of range (" +
                                          std::to_string(count) + " entries)"};
  }
  return static_cast<size_t>(resolved);
}

std::expected<void, EditError> set_fraction(CardHandle& handle, PyObject* entry, double value) {
  size_t index = resolve_entry(handle, entry);
  return editing<MaterialCard>(handle,
                               [&](edit::MaterialMut m) { return m.set_fraction(index, value); });
}

std::expected<void, EditError> set_zaid(CardHandle& handle, PyObject* entry, std::string zaid) {
  size_t index = resolve_entry(handle, entry);
  return editing<MaterialCard>(handle,
                               [&](edit::MaterialMut m) { return m.set_zaid(index, zaid); });
}

std::expected<void, EditError> add_entry(Writing c, std::string zaid, double fraction) {
  return mut_of(c).add_entry(zaid, fraction);
}

std::expected<void, EditError> remove_entry(CardHandle& handle, PyObject* entry) {
  size_t index = resolve_entry(handle, entry);
  return editing<MaterialCard>(handle, [&](edit::MaterialMut m) { return m.remove_entry(index); });
}

std::expected<void, EditError> set_keyword(CardHandle& handle, std::string name, PyObject* value) {
  std::expected<std::string, EditError> text = value_text(value);
  return editing<MaterialCard>(handle, [&](edit::MaterialMut m) -> std::expected<void, EditError> {
    if (!text) return std::unexpected(text.error());
    return m.set_keyword(name, *text);
  });
}

std::expected<bool, EditError> remove_keyword(Writing c, std::string name) {
  return mut_of(c).remove_keyword(name);
}

template <auto F, py::Name Member, py::Name Sig>
PyMethodDef method(const char* doc = nullptr) {
  return py::method<F, py::join<MaterialCard::name, Member>(), Sig>(doc);
}

HandleClass<MaterialCard> material_class(
    "A live handle onto an `Mn` material card.",
    {
        method<&entry_index, ".entry_index", "zaid">(),
        method<&set_fraction, ".set_fraction", "entry, value">(),
        method<&set_zaid, ".set_zaid", "entry, zaid">(),
        method<&add_entry, ".add_entry", "zaid, fraction">(),
        method<&remove_entry, ".remove_entry", "entry">(),
        method<&set_keyword, ".set_keyword", "name, value">(),
        method<&remove_keyword, ".remove_keyword", "name">(),
    },
    {
        py::property<&entries>("entries"),
        py::property<&keywords>("keywords", "Keyword name (lowercased) to its value text."),
    });

}  // namespace

template <>
bool MaterialCard::accepts(const Model& m, uint32_t slot, const Card&) {
  return m.material_at(slot).has_value();
}

template <>
std::optional<int64_t> MaterialCard::id(const Model& m, uint32_t slot) {
  return view::Material{&m, slot}.id();
}

template <>
bool MaterialCard::well_formed(const Model& m, uint32_t slot) {
  return view::Material{&m, slot}.well_formed();
}

template <>
py::Class<CardHandle>& MaterialCard::python_class() {
  return material_class.get();
}

}  // namespace quarvel::handles
