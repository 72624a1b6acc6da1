#include "python/model.hpp"

#include "core/quote.hpp"
#include "core/summary.hpp"
#include "edit/title.hpp"
#include "python/convert.hpp"
#include "python/diagnostic.hpp"
#include "python/files.hpp"
#include "python/lookups.hpp"
#include "python/model_members.hpp"

namespace quarvel {
namespace {

// The model keeps its own copy of the text: its cards must not hold a Python object, whose
// last reference could then be dropped off the interpreter's thread.
Model parse(Utf8 text) {
  return Model::parse(text.text);
}

ModelRef construct(Utf8 text) {
  return std::make_shared<SharedModel>(parse(std::move(text)));
}

Model from_file(FilePath path) {
  files::Text text = read_text_file(path);
  return Model::parse(text.text, std::move(text.keeper));
}

Model from_data_cards(Utf8 text) {
  return Model::from_data_cards(text.text);
}

std::string to_source(const Model& m) {
  return m.cst.to_source();
}

void save(const Model& m, FilePath path) {
  save_cards(path, m.cst);
}

Model copy(const Model& m) {
  return m;
}

Model deepcopy(const Model& m, PyObject*) {
  return m;
}

// Pickled as (Model, (text,)): unpickling parses the text again.
struct Pickled {
  std::string text;
};

Pickled reduce(const Model& m) {
  return {m.cst.to_source()};
}

}  // namespace
}  // namespace quarvel

template <>
struct quarvel::py::To<quarvel::Pickled> {
  static Ref convert(const Pickled& pickled) {
    Ref text = unicode(pickled.text);
    Ref args = check(PyTuple_Pack(1, text.get()));
    return check(PyTuple_Pack(2, reinterpret_cast<PyObject*>(model_class.type()), args.get()));
  }
};

namespace quarvel {
namespace {

std::optional<std::string> title(const Model& m) {
  std::optional<std::string_view> text = model::title(m);
  if (!text) return std::nullopt;
  return std::string(*text);
}

void set_title(Model& m, std::string value) {
  // A line break inside the title would write back as cards of their own.
  std::string_view line = value;
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.find('\n') != std::string_view::npos)
    throw py::Raise{PyExc_ValueError, "a title is one line: the value holds a line break"};
  edit::set_title(m, value);
}

size_t num_cells(const Model& m) {
  return model::num_cells(m);
}
size_t num_surfaces(const Model& m) {
  return model::num_surfaces(m);
}
size_t num_materials(const Model& m) {
  return model::num_materials(m);
}
size_t num_transforms(const Model& m) {
  return model::num_transforms(m);
}

std::vector<Diagnostic> diagnostics(const Model& m) {
  return {m.diagnostics.begin(), m.diagnostics.end()};
}

std::string repr(const Model& m) {
  std::optional<std::string> t = title(m);
  return "Model(title=" + (t ? quoted_form(*t) : std::string("None")) + ", " +
         std::to_string(num_cells(m)) + " cells, " + std::to_string(num_surfaces(m)) +
         " surfaces, " + std::to_string(num_materials(m)) + " materials, " +
         std::to_string(num_transforms(m)) + " transforms)";
}

const PyMethodDef own_methods[] = {
    py::static_method<&from_file, "Model.from_file", "path">(),
    py::static_method<&from_data_cards, "Model.from_data_cards", "text">(),
    py::method<&to_source, "Model.to_source">(),
    py::method<&save, "Model.save", "path">(
        "Write straight to `path`, one card at a time, instead of building the\n"
        "whole source as one Python string first."),
    py::method<&copy, "Model.copy">("An independent copy: editing one leaves the other as it was."),
    py::method<&copy, "Model.__copy__">(),
    py::method<&deepcopy, "Model.__deepcopy__", "_memo">(),
    py::method<&reduce, "Model.__reduce__">(
        "Pickled as its source text, which parses back to the same model."),
};

std::vector<PyMethodDef> methods = py::table<PyMethodDef>(
    {own_methods, lookup_methods(), add_methods(), renumber_methods(), whole_model_methods()});

PyGetSetDef properties[] = {
    py::property<&diagnostics>("diagnostics"),
    py::property<&title, &set_title>("title"),
    py::property<&num_cells>("num_cells"),
    py::property<&num_surfaces>("num_surfaces"),
    py::property<&num_materials>("num_materials"),
    py::property<&num_transforms>("num_transforms"),
    {},
};

const PyType_Slot slots[] = {
    py::repr<&repr>(),
    py::str<&to_source>(),
};

}  // namespace

py::Class<ModelRef> model_class({
    .name = "quarvel.Model",
    .doc = "A parsed MCNP model: lossless, typed access, cheap iterative editing.",
    .constructor = py::constructor<&construct, "text">(),
    .methods = methods.data(),
    .getset = properties,
    .slots = slots,
});

PyMethodDef parse_function() {
  return py::function<&parse, "parse", "text">(
      "Parse MCNP input text into a `Model`. Never raises on malformed input \u2014\n"
      "problems are collected in `Model.diagnostics` and the bytes are preserved.\n"
      "Equivalent to `Model(text)`.");
}

}  // namespace quarvel

namespace quarvel::py {

Ref To<Model>::convert(Model model) {
  return model_class.wrap(std::make_shared<SharedModel>(std::move(model)));
}

}  // namespace quarvel::py
