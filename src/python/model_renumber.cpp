// Model.renumber and Model.offset: every id of one kind moved, with every reference to it.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/text/ascii.hpp"
#include "core/text/quote.hpp"
#include "ops/mapping.hpp"
#include "ops/remap.hpp"
#include "ops/renumber.hpp"
#include "python/convert.hpp"
#include "python/model_members.hpp"
#include "python/py/adapt.hpp"
#include "python/py/unlocked.hpp"
#include "python/shared.hpp"
#include "python/warned.hpp"

namespace quarvel {
namespace {

// A dict (or a subclass) given as an argument; its contents are read only once the kind word
// is known.
struct Dict {
  py::Ref object;
};

}  // namespace
}  // namespace quarvel

template <>
struct quarvel::py::From<quarvel::Dict> {
  static Dict convert(PyObject* object) {
    if (!PyDict_Check(object)) throw Raise{PyExc_TypeError, cannot_convert(object, "PyDict")};
    return {Ref::borrow(object)};
  }
};

namespace quarvel {
namespace {

// "Cells", "SURFACE" and "tallies" name their kind: ASCII letters lowered, every trailing "s"
// dropped.
IdKind id_kind(const std::string& word) {
  std::string w = word;
  std::transform(w.begin(), w.end(), w.begin(), ascii::lower);
  while (!w.empty() && w.back() == 's')
    w.pop_back();
  if (w == "tallie") return IdKind::Tally;
  for (IdKind kind : {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform,
                      IdKind::Universe, IdKind::Tally})
    if (w == id_kind_word(kind)) return kind;
  throw py::Raise{PyExc_ValueError,
                  "unknown id kind " + quoted_form(word) +
                      "; expected \"cell\", \"surface\", \"material\", \"transform\", "
                      "\"universe\" or \"tally\""};
}

// The dict's pairs, read under the interpreter lock. A key or value that is not an int runs
// its own __index__, which may change the dict: the walk stops at a change of size, or at a
// key beyond the count it began with. The pair being read is held, since its __index__ may
// take it out of the dict.
ops::IdPairs snapshot(PyObject* dict) {
  const Py_ssize_t size = PyDict_Size(dict);
  ops::IdPairs pairs;
  pairs.reserve(static_cast<size_t>(size));
  Py_ssize_t at = 0, read = 0;
  PyObject *key, *value;
  while (true) {
    if (PyDict_Size(dict) != size) throw py::Panic("dictionary changed size during iteration");
    if (!PyDict_Next(dict, &at, &key, &value)) break;
    if (read++ == size) throw py::Panic("dictionary keys changed during iteration");
    py::Ref held_key = py::Ref::borrow(key), held_value = py::Ref::borrow(value);
    int64_t from = to_int64(key);
    pairs.emplace_back(from, to_int64(value));
  }
  return pairs;
}

// The table the workers read, built with the interpreter lock let go: it touches no Python
// object, and other threads may run meanwhile.
ops::IdMapping table_of(const ops::IdPairs& pairs) {
  return py::unlocked([&] { return ops::renumber_mapping(pairs); });
}

// Moves the ids of `kind` and gives the references that could not be followed, as the deck
// read before the move, with a warning for each id that two cards now hold, as MCNP rejects
// the deck then. A new id the deck cannot hold, or a tally's number that would tell another
// type, changes nothing and raises.
Warned<std::vector<std::string>> rewrite(Model& m, IdKind kind, const ops::IdMapping& mapping) {
  std::vector<int64_t> doubled = ops::doubled_ids(m, kind, mapping);
  std::expected<std::vector<ops::Unfollowed>, ops::Refusal> left =
      ops::renumber_listing(m, kind, mapping);
  if (!left) {
    bool overflow = left.error().code == ErrorCode::IdsOverflow;
    throw py::Raise{overflow ? PyExc_OverflowError : PyExc_ValueError, left.error().text()};
  }
  Warned<std::vector<std::string>> result;
  result.value.reserve(left->size());
  for (const ops::Unfollowed& u : *left)
    result.value.push_back(u.text());
  for (int64_t id : doubled) {
    std::string n = std::to_string(id);
    // Tallies have no lookup by number.
    result.warnings.push_back("renumbering gives " + std::string(id_kind_word(kind)) + " " + n +
                              (kind == IdKind::Tally
                                   ? " to two cards: MCNP rejects a tally number given twice"
                                   : " to two cards: lookups by " + n + " keep finding the first"));
  }
  return result;
}

Warned<std::vector<std::string>> renumber(ModelRef& self, std::string kind, Dict mapping) {
  IdKind k = id_kind(kind);
  ops::IdMapping table = table_of(snapshot(mapping.object.get()));
  return rewrite(*self->write(), k, table);
}

Warned<std::vector<std::string>> offset(ModelRef& self, std::string kind, int64_t delta) {
  IdKind k = id_kind(kind);
  return rewrite(*self->write(), k, ops::offset_mapping(delta));
}

}  // namespace

std::span<const PyMethodDef> renumber_methods() {
  static const PyMethodDef methods[] = {
      py::method<&renumber, "Model.renumber", "kind, mapping">(
          "The dict is read once into a native table, before the deck is touched; ids\n"
          "that are not keys map to themselves. The table holds no Python object, so\n"
          "every worker thread reads it without the interpreter lock."),
      py::method<&offset, "Model.offset", "kind, delta">(),
  };
  return methods;
}

}  // namespace quarvel
