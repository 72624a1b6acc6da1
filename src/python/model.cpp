#include "python/model.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "core/model/summary.hpp"
#include "core/text/quote.hpp"
#include "edit/title.hpp"
#include "python/convert.hpp"
#include "python/diagnostic.hpp"
#include "python/files.hpp"
#include "python/lookups.hpp"
#include "python/model_members.hpp"
#include "python/pass_hold.hpp"
#include "python/py/unlocked.hpp"
#include "syntax/storage.hpp"

namespace quarvel {
namespace {

// A deck's text from a str: its UTF-8 bytes in native memory of their own, which the cards
// borrow. The str is encoded a piece at a time, each piece into memory the interpreter has just
// freed from the one before, so that only the copy into the deck's own memory touches fresh
// pages. A str whose bytes outgrow the room made for them, or that does not encode, is encoded
// whole, as any str argument is, and the parse copies it: the cards must not hold a Python
// object, whose last reference could then be dropped off the interpreter's thread.
struct DeckText {
  std::shared_ptr<Buffer> pieces;
  Utf8 whole;
  std::string_view text;
};

// Code points encoded at a time: about 128 KiB at most even at four bytes each, so that every
// piece reuses the memory of the one before instead of mapping fresh pages.
constexpr Py_ssize_t kPiece = Py_ssize_t{1} << 15;

std::optional<DeckText> in_pieces(PyObject* str) {
  Py_ssize_t length = PyUnicode_GetLength(str);
  if (length < 0) throw py::Pending{};
  // Room for a text of ASCII with a few longer characters.
  size_t room = static_cast<size_t>(length) + static_cast<size_t>(length) / 8 + 16;
  auto bytes = std::make_shared<Buffer>(room);
  size_t used = 0;
  for (Py_ssize_t at = 0; at < length; at += kPiece) {
    py::Ref piece = py::check(PyUnicode_Substring(str, at, std::min(length, at + kPiece)));
    Utf8 encoded = to_utf8(piece.get());
    if (encoded.text.size() > room - used) return std::nullopt;
    std::memcpy(bytes->data() + used, encoded.text.data(), encoded.text.size());
    used += encoded.text.size();
  }
  std::string_view text(bytes->data(), used);
  return DeckText{std::move(bytes), {}, text};
}

}  // namespace
}  // namespace quarvel

template <>
struct quarvel::py::From<quarvel::DeckText> {
  static DeckText convert(PyObject* object) {
    if (PyUnicode_Check(object)) {
      try {
        if (std::optional<DeckText> text = in_pieces(object)) return std::move(*text);
      } catch (const Pending&) {
        // A piece that does not encode: the whole str reports where.
        PyErr_Clear();
      }
    }
    Utf8 whole = to_utf8(object);
    std::string_view text = whole.text;
    return {nullptr, std::move(whole), text};
  }
};

namespace quarvel {
namespace {

// The text is immutable and kept alive by the call, so the parse lets the interpreter lock go:
// threads that read many decks parse them at once.
Model parse(DeckText text) {
  return py::unlocked([&] {
    pass_hold_point();
    return Model::parse(text.text, std::move(text.pieces));
  });
}

ModelRef construct(DeckText text) {
  return std::make_shared<SharedModel>(parse(std::move(text)));
}

Model from_file(FilePath path) {
  files::Text text = read_text_file(path);
  return py::unlocked([&] {
    pass_hold_point();
    return Model::parse(text.text, std::move(text.keeper));
  });
}

Model from_data_cards(Utf8 text) {
  return Model::from_data_cards(text.text);
}

std::string to_source(const Model& m) {
  return m.cst().to_source();
}

// The writes wait on the file with the interpreter lock released, holding the model lent.
void save(ModelRef& m, FilePath path) {
  auto lent = m->lend();
  save_cards(path, lent->cst());
}

Model copy(const Model& m) {
  return m;
}

Model deepcopy(const Model& m, PyObject*) {
  return m;
}

// `quarvel._unpickle`, which pickles name; made with the module, which outlives every model.
PyObject* unpickler = nullptr;

// Pickled as (quarvel._unpickle, (text,)).
struct Pickled {
  std::string text;
};

Pickled reduce(const Model& m) {
  return {m.cst().to_source()};
}

}  // namespace
}  // namespace quarvel

template <>
struct quarvel::py::To<quarvel::Pickled> {
  static Ref convert(const Pickled& pickled) {
    Ref text = unicode(pickled.text);
    Ref args = check(PyTuple_Pack(1, text.get()));
    return check(PyTuple_Pack(2, unpickler, args.get()));
  }
};

namespace quarvel {
namespace {

std::optional<std::string> title(const Model& m) {
  std::optional<std::string_view> text = model::title(m);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::expected<void, EditError> set_title(Model& m, std::string value) {
  return edit::set_title(m, value);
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

Diagnostics diagnostics(const Model& m) {
  return m.diagnostics();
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

py::Ref unpickle_function(PyObject* module) {
  static PyMethodDef unpickle_def =
      py::function<&parse, "_unpickle", "text">("Rebuilds a pickled `Model` from its text.");
  py::Ref name = py::unicode("quarvel");
  py::Ref made = py::check(PyCFunction_NewEx(&unpickle_def, module, name.get()));
  unpickler = py::Ref::borrow(made.get()).release();
  return made;
}

}  // namespace quarvel

namespace quarvel::py {

Ref To<Model>::convert(Model model) {
  return model_class.wrap(std::make_shared<SharedModel>(std::move(model)));
}

}  // namespace quarvel::py
