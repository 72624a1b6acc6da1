/*
 * Exposes three native values to Python as read-only classes: GeometryTerm, CellParam and
 * KeywordEntry. For each type, free getter functions become properties through py::property, a
 * repr is built with quoted_form, and a py::Class carries the name, doc, properties and slots. The
 * To<T>::convert specializations at the end move a native value into a new object of its class.
 * KeywordEntryValue::of copies a KeywordEntry out of its card and keeps the result of expanding
 * its values, whose error the values and numbers properties raise on each read.
 */
#include "python/small_values.hpp"

#include <optional>

#include "core/text/quote.hpp"
#include "python/convert.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {

// The values are expanded once, here. A failed expansion is stored as the expected's error rather
// than thrown, so making the value never fails because of bad values.
KeywordEntryValue KeywordEntryValue::of(const KeywordEntry& entry, std::string keyword) {
  return {std::move(keyword), std::string(entry.name), entry.values.words(),
          std::string(entry.values.text()), entry.values.expand()};
}

namespace {

std::string term_kind(const GeometryTerm& t) {
  return std::string(term_kind_word(t.kind));
}
std::string term_text(const GeometryTerm& t) {
  return t.text;
}
std::string term_repr(const GeometryTerm& t) {
  return "GeometryTerm(kind=" + quoted_form(term_kind(t)) + ", text=" + quoted_form(t.text) + ")";
}

// The trailing {} is the zeroed sentinel that ends a PyGetSetDef array.
PyGetSetDef term_properties[] = {
    py::property<&term_kind>("kind"),
    py::property<&term_text>("text"),
    {},
};

// str() gives the term's bare text, while repr() passes both kind and text through quoted_form.
const PyType_Slot term_slots[] = {py::repr<&term_repr>(), py::str<&term_text>()};

py::Class<GeometryTerm> geometry_term_class({
    .name = "quarvel.GeometryTerm",
    .doc = "One term of a cell's geometry expression, in file order.",
    .getset = term_properties,
    .slots = term_slots,
});

std::string param_key(const CellParam& p) {
  return p.name;
}
std::optional<std::string> param_particle(const CellParam& p) {
  return p.particles;
}
bool param_starred(const CellParam& p) {
  return p.starred;
}
std::string param_value(const CellParam& p) {
  return p.value;
}
std::string param_repr(const CellParam& p) {
  return "CellParam(" + quoted_form(p.name) + ", " + quoted_form(p.value) + ")";
}

// The Python names differ from the fields: key reads name and particle reads particles.
PyGetSetDef param_properties[] = {
    py::property<&param_key>("key"),
    py::property<&param_particle>("particle"),
    py::property<&param_starred>("starred"),
    py::property<&param_value>("value"),
    {},
};

const PyType_Slot param_slots[] = {py::repr<&param_repr>()};

py::Class<CellParam> cell_param_class({
    .name = "quarvel.CellParam",
    .doc = "One `keyword[:particle][=]value` entry on a cell card.",
    .getset = param_properties,
    .slots = param_slots,
});

std::string entry_keyword(const KeywordEntryValue& e) {
  return e.keyword;
}
std::string entry_name(const KeywordEntryValue& e) {
  return e.name;
}
std::vector<std::string> entry_words(const KeywordEntryValue& e) {
  return e.words;
}
std::string entry_text(const KeywordEntryValue& e) {
  return e.text;
}

// The stored expansion; its failure is raised again on every read.
const Expanded& expanded(const KeywordEntryValue& e) {
  // The stored error is thrown again on every call, so values and numbers fail the same way each
  // time and the expansion is never retried.
  if (!e.values) throw read_error(e.values.error());
  return *e.values;
}

// Returns a copy, so the property hands out an owned value.
Expanded entry_values(const KeywordEntryValue& e) {
  return expanded(e);
}

// One jumped value fails the whole read rather than giving a partial list: for values 1.0, J, 3.0,
// the second element throws and no list is returned.
std::vector<double> entry_numbers(const KeywordEntryValue& e) {
  std::vector<double> numbers;
  for (const std::optional<double>& v : expanded(e)) {
    if (!v) throw read_error("a value is left at its default (`J`)");
    numbers.push_back(*v);
  }
  return numbers;
}

std::string entry_repr(const KeywordEntryValue& e) {
  return "KeywordEntry(" + quoted_form(e.keyword) + ", " + quoted_form(e.text) + ")";
}

PyGetSetDef entry_properties[] = {
    py::property<&entry_keyword>("keyword", "The keyword as given to `keyword_entries`."),
    py::property<&entry_name>("name", "The keyword as written on the card."),
    py::property<&entry_words>("words"),
    py::property<&entry_text>("text"),
    py::property<&entry_values>(
        "values", "The values with shortcuts expanded; `None` for a jumped (`J`) value."),
    py::property<&entry_numbers>("numbers",
                                 "The values as numbers, shortcuts expanded; a `J` is an error."),
    {},
};

const PyType_Slot entry_slots[] = {py::repr<&entry_repr>()};

py::Class<KeywordEntryValue> keyword_entry_class({
    .name = "quarvel.KeywordEntry",
    .doc = "One `keyword [=] values` entry of a data card.",
    .getset = entry_properties,
    .slots = entry_slots,
});

}  // namespace
}  // namespace quarvel

namespace quarvel::py {

// The value is moved into the new object.
Ref To<GeometryTerm>::convert(GeometryTerm term) {
  return geometry_term_class.wrap(std::move(term));
}

Ref To<CellParam>::convert(CellParam param) {
  return cell_param_class.wrap(std::move(param));
}

Ref To<KeywordEntryValue>::convert(KeywordEntryValue entry) {
  return keyword_entry_class.wrap(std::move(entry));
}

}  // namespace quarvel::py
