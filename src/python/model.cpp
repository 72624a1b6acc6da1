#include "python/model.hpp"

#include "core/quote.hpp"
#include "core/summary.hpp"
#include "python/convert.hpp"
#include "python/diagnostic.hpp"
#include "python/files.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

// The cards borrow the UTF-8 bytes object itself. It is released with the last model sharing
// it, on the thread that owns the model, with the interpreter lock held.
Model parse_text(Utf8 text) {
  std::shared_ptr<const void> keeper(text.bytes.release(), [](const void* bytes) {
    Py_DECREF(static_cast<PyObject*>(const_cast<void*>(bytes)));
  });
  return Model::parse(text.text, std::move(keeper));
}

ModelRef construct(Utf8 text) {
  return std::make_shared<SharedModel>(parse_text(std::move(text)));
}

py::Ref parse(Utf8 text) {
  return wrap_model(parse_text(std::move(text)));
}

py::Ref from_file(FilePath path) {
  auto text = std::make_shared<const std::string>(read_text_file(path));
  return wrap_model(Model::parse(*text, text));
}

py::Ref from_data_cards(Utf8 text) {
  return wrap_model(Model::from_data_cards(text.text));
}

std::string source(ModelRef& self) {
  return self->read()->cst.to_source();
}

py::Ref to_source(ModelRef& self) {
  return py::unicode(source(self));
}

void save(ModelRef& self, FilePath path) {
  save_cards(path, self->read()->cst);
}

py::Ref copy(ModelRef& self) {
  Model copied = *self->read();
  return wrap_model(std::move(copied));
}

py::Ref deepcopy(ModelRef& self, PyObject*) {
  return copy(self);
}

py::Ref reduce(ModelRef& self) {
  py::Ref text = to_source(self);
  py::Ref args = py::check(PyTuple_Pack(1, text.get()));
  return py::check(PyTuple_Pack(2, reinterpret_cast<PyObject*>(model_type()), args.get()));
}

py::Ref get_title(ModelRef& self) {
  std::optional<std::string> title;
  if (auto text = model::title(*self->read())) title.emplace(*text);
  return title ? py::unicode(*title) : py::Ref::borrow(Py_None);
}

void set_title(ModelRef& self, std::string value) {
  // A line break inside the title would write back as cards of their own.
  std::string_view line = value;
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.find('\n') != std::string_view::npos)
    throw py::Raise{PyExc_ValueError, "a title is one line: the value holds a line break"};
  self->write()->set_title(value);
}

py::Ref integer(size_t n) {
  return py::check(PyLong_FromSize_t(n));
}

py::Ref num_cells(ModelRef& self) {
  return integer(model::num_cells(*self->read()));
}
py::Ref num_surfaces(ModelRef& self) {
  return integer(model::num_surfaces(*self->read()));
}
py::Ref num_materials(ModelRef& self) {
  return integer(model::num_materials(*self->read()));
}
py::Ref num_transforms(ModelRef& self) {
  return integer(model::num_transforms(*self->read()));
}

py::Ref diagnostics(ModelRef& self) {
  std::vector<Diagnostic> copied = self->read()->diagnostics;
  return diagnostic_list(copied);
}

std::string repr(ModelRef& self) {
  std::optional<std::string> title;
  size_t cells, surfaces, materials, transforms;
  {
    auto m = self->read();
    if (auto text = model::title(*m)) title.emplace(*text);
    cells = model::num_cells(*m);
    surfaces = model::num_surfaces(*m);
    materials = model::num_materials(*m);
    transforms = model::num_transforms(*m);
  }
  return "Model(title=" + (title ? quoted_form(*title) : std::string("None")) + ", " +
         std::to_string(cells) + " cells, " + std::to_string(surfaces) + " surfaces, " +
         std::to_string(materials) + " materials, " + std::to_string(transforms) + " transforms)";
}

PyMethodDef methods[] = {
    py::static_method<&from_file, "from_file", "path">("from_file(path)\n--\n\n"),
    py::static_method<&from_data_cards, "from_data_cards", "text">("from_data_cards(text)\n--\n\n"),
    py::method<&to_source, "to_source">("to_source($self)\n--\n\n"),
    py::method<&save, "save", "path">(
        "save($self, path)\n--\n\nWrite straight to `path`, one card at a time, instead of "
        "building the\nwhole source as one Python string first."),
    py::method<&copy, "copy">(
        "copy($self)\n--\n\nAn independent copy: editing one leaves the other as it was."),
    py::method<&copy, "__copy__">("__copy__($self)\n--\n\n"),
    py::method<&deepcopy, "__deepcopy__", "_memo">("__deepcopy__($self, _memo)\n--\n\n"),
    py::method<&reduce, "__reduce__">(
        "__reduce__($self)\n--\n\nPickled as its source text, which parses back to the same "
        "model."),
    {},
};

PyGetSetDef properties[] = {
    py::property<&diagnostics>("diagnostics"),
    py::property<&get_title, &set_title>("title"),
    py::property<&num_cells>("num_cells"),
    py::property<&num_surfaces>("num_surfaces"),
    py::property<&num_materials>("num_materials"),
    py::property<&num_transforms>("num_transforms"),
    {},
};

const PyType_Slot slots[] = {
    py::constructor<&construct, "Model", "text">(),
    py::repr<&repr>(),
    py::str<&source>(),
};

py::Class<ModelRef> model_class({
    .name = "quarvel.Model",
    .doc = "Model(text)\n--\n\nA parsed MCNP model: lossless, typed access, cheap iterative "
           "editing.",
    .methods = methods,
    .getset = properties,
    .slots = slots,
});

}  // namespace

PyTypeObject* model_type() {
  return model_class.type();
}

py::Ref wrap_model(Model model) {
  return model_class.wrap(std::make_shared<SharedModel>(std::move(model)));
}

PyMethodDef parse_function() {
  return py::function<&parse, "parse", "text">(
      "parse(text)\n--\n\nParse MCNP input text into a `Model`. Never raises on malformed input "
      "\u2014\nproblems are collected in `Model.diagnostics` and the bytes are "
      "preserved.\nEquivalent to `Model(text)`.");
}

}  // namespace quarvel
