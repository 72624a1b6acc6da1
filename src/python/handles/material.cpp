// The live handle onto an `Mn` material card.

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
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
// Converted before the model is borrowed, once the method's other arguments are.
using Entry = std::variant<std::string, int64_t>;

Entry entry_of(PyObject* entry) {
  if (PyUnicode_Check(entry)) return py::utf8(entry);
  try {
    return to_int64(entry);
  } catch (const py::Pending&) {
    PyErr_Clear();
    throw py::Raise{PyExc_TypeError, "an entry is its index (int) or its ZAID (str)"};
  }
}

// The index of that entry among the entries the edit reads, under the edit's own borrow: the
// first edit of a long material reads them up to that entry, and a run of edits on it keeps them.
std::expected<size_t, EditError> resolved(edit::MaterialMut m, const Entry& entry) {
  if (const std::string* zaid = std::get_if<std::string>(&entry)) {
    std::expected<std::optional<size_t>, EditError> found = m.entry_index(*zaid);
    if (!found) return std::unexpected(found.error());
    if (!*found) throw py::Raise{PyExc_ValueError, "no entry with ZAID " + *zaid};
    return **found;
  }
  int64_t index = std::get<int64_t>(entry);
  // An entry counted from the front is read up to, one from the end needs them all; a count
  // short of the entry is the whole count.
  std::expected<size_t, EditError> count =
      m.entry_count(index >= 0 ? static_cast<size_t>(index) + 1 : SIZE_MAX);
  if (!count) return count;
  auto n = static_cast<int64_t>(*count);
  int64_t at = index < 0 ? index + n : index;
  if (at < 0 || at >= n) {
    throw py::Raise{PyExc_ValueError, "entry " + std::to_string(index) + " is out of range (" +
                                          std::to_string(n) + " entries)"};
  }
  return static_cast<size_t>(at);
}

// `edit` of the entry that `entry` names.
template <class Edit>
std::expected<void, EditError> on_entry(CardHandle& handle, PyObject* entry, Edit&& edit) {
  Entry named = entry_of(entry);
  return editing<MaterialCard>(handle, [&](edit::MaterialMut m) -> std::expected<void, EditError> {
    std::expected<size_t, EditError> index = resolved(m, named);
    if (!index) return std::unexpected(index.error());
    return edit(m, *index);
  });
}

std::expected<void, EditError> set_fraction(CardHandle& handle, PyObject* entry, double value) {
  return on_entry(handle, entry,
                  [&](edit::MaterialMut m, size_t index) { return m.set_fraction(index, value); });
}

std::expected<void, EditError> set_zaid(CardHandle& handle, PyObject* entry, std::string zaid) {
  return on_entry(handle, entry,
                  [&](edit::MaterialMut m, size_t index) { return m.set_zaid(index, zaid); });
}

std::expected<void, EditError> add_entry(Writing c, std::string zaid, double fraction) {
  return mut_of(c).add_entry(zaid, fraction);
}

std::expected<void, EditError> remove_entry(CardHandle& handle, PyObject* entry) {
  return on_entry(handle, entry,
                  [&](edit::MaterialMut m, size_t index) { return m.remove_entry(index); });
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
