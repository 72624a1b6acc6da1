#pragma once

// What the five card-handle classes share: the handle check behind every member, identity,
// repr, the text, the refused id assignment, comments, removal, line and diagnostics. A class
// file names its tag (handles.hpp) and passes its own members to HandleClass, which puts the
// shared ones around them in the order the classes list their members.

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "core/model/model.hpp"
#include "core/text/quote.hpp"
#include "edit/cards.hpp"
#include "edit/edit_error.hpp"
#include "edit/params.hpp"
#include "python/convert.hpp"
#include "python/diagnostic.hpp"
#include "python/handles/handles.hpp"
#include "python/py/adapt.hpp"
#include "python/py/object.hpp"
#include "python/shared.hpp"
#include "python/warned.hpp"

namespace quarvel::handles {

// What a member receives once the handle check passed: the card of a live handle, read under
// a shared borrow of its model, or the model, its edit cache and the slot to edit under an
// exclusive one.
template <class K>
struct Read {
  const Model& model;
  uint32_t slot;
  const Card& card;
};
template <class K>
struct Write {
  Model& model;
  uint32_t slot;
  edit::EditCache& cache;
};

// What `repr` and `remove` receive: they answer a dead handle instead of raising.
template <class K>
struct Peek {
  const Model& model;
  uint32_t slot;
  bool live;
};
template <class K>
struct Claim {
  Model& model;
  uint32_t slot;
  bool live;
  edit::EditCache& cache;
};

// ValueError "handle refers to a card that has been removed", to throw.
py::Raise removed();

template <class K>
Read<K> read_checked(const Model& m, uint32_t slot) {
  const Card* card = accepted<K>(m, slot);
  if (card == nullptr) throw removed();
  return {m, slot, *card};
}
template <class K>
Write<K> write_checked(Editing e, uint32_t slot) {
  if (accepted<K>(e.model, slot) == nullptr) throw removed();
  return {e.model, slot, e.cache};
}
template <class K>
Peek<K> peek(const Model& m, uint32_t slot) {
  return {m, slot, accepted<K>(m, slot) != nullptr};
}
template <class K>
Claim<K> claim(Editing e, uint32_t slot) {
  return {e.model, slot, accepted<K>(e.model, slot) != nullptr, e.cache};
}

}  // namespace quarvel::handles

namespace quarvel::py {

template <class K>
struct Receive<handles::Read<K>> : HandleReceiver<&handles::read_checked<K>> {};
template <class K>
struct Receive<handles::Write<K>> : HandleReceiver<&handles::write_checked<K>> {};
template <class K>
struct Receive<handles::Peek<K>> : HandleReceiver<&handles::peek<K>> {};
template <class K>
struct Receive<handles::Claim<K>> : HandleReceiver<&handles::claim<K>> {};

}  // namespace quarvel::py

namespace quarvel::handles {

// The view of a checked card of class K.
template <class K>
typename K::View view_of(Read<K> c) {
  return {&c.model, c.slot};
}

// The edit handle onto a checked card of class K, with the model's edit cache when the handle
// keeps one.
template <class K>
typename K::Mut mut_of(Write<K> c) {
  if constexpr (requires {
                  {
                    typename K::Mut {
                      &c.model, c.slot, &c.cache
                    }
                  };
                })
    return {&c.model, c.slot, &c.cache};
  else
    return {&c.model, c.slot};
}

// Runs `edit` on the card's edit handle under an exclusive borrow, after Python code (argument
// conversions) that must not run while the model is borrowed.
template <class K, class Edit>
auto editing(CardHandle& handle, Edit&& edit) {
  return py::Receive<Write<K>>::with(handle, [&](Write<K> c) { return edit(mut_of(c)); });
}

// A class whose cards carry an id: Cell, Surface, Material, Transform.
template <class K>
concept Numbered = requires(const Model& m, uint32_t slot) {
  { K::id(m, slot) } -> std::same_as<std::optional<int64_t>>;
  { K::well_formed(m, slot) } -> std::same_as<bool>;
  typename K::Mut;
};

// The model cell's address with the slot mixed in; the class takes no part.
int64_t hash(const CardHandle& handle);

// AttributeError telling to renumber or to call set_id, for the class word `word`.
py::Raise refused_id(std::string_view word);

// The shared members of the class K.
template <class K>
struct Frame {
  // The edit's refusal raised, or the warning owed when the card now holds an id that another
  // card of its kind has, as MCNP rejects the deck then.
  static Warned<> id_checked(Write<K> c, std::expected<void, EditError> done) {
    if (!done) throw edit_err(std::move(done.error()));
    Warned<> result;
    if (std::optional<std::string> reused = reused_id(c.model, c.slot, false))
      result.warnings.push_back(*std::move(reused));
    return result;
  }

  static std::optional<int64_t> id(Read<K> c) { return K::id(c.model, c.slot); }

  static void assign_id(const CardHandle&, PyObject*) { throw refused_id(K::word.view()); }

  static Warned<> set_id(Write<K> c, int64_t id) { return id_checked(c, mut_of(c).set_id(id)); }

  static bool well_formed(Read<K> c) { return K::well_formed(c.model, c.slot); }

  static std::expected<void, EditError> append_comment(Write<K> c, std::string text) {
    return edit::append_inline_comment(c.model, c.slot, text);
  }

  static Diagnostics diagnostics(Read<K> c) {
    Diagnostics out;
    for (const Diagnostic& d : model::card_diagnostics(c.card, c.slot))
      out.push_back(d);
    return out;
  }

  static size_t line(Read<K> c) {
    std::optional<size_t> line = c.model.line_of(c.slot);
    if (!line) throw std::logic_error("a live card is missing from the document order");
    return *line;
  }

  static std::string text(Read<K> c) { return std::string(c.card.text()); }

  // A text may give the card an id another card holds, as set_id may.
  static Warned<> set_text(Write<K> c, std::string text) {
    return id_checked(c, edit::replace_card_text(c.model, c.slot, text));
  }

  static std::expected<bool, EditError> remove(Claim<K> c) {
    if (!c.live) return false;
    return edit::remove_card(c.model, c.slot, &c.cache);
  }

  // "Cell(id=5)", "Cell(id=None)", "DataCard(name=\"F4\")", and "Cell(<removed>)" for a dead
  // handle, which never raises.
  static std::string repr(Peek<K> c) {
    std::string name(K::name.view());
    if (!c.live) return name + "(<removed>)";
    if constexpr (Numbered<K>) {
      std::optional<int64_t> id = K::id(c.model, c.slot);
      return name + "(id=" + (id ? std::to_string(*id) : "None") + ")";
    } else {
      std::optional<std::string> shown = K::shown_name(c.model, c.slot);
      return name + "(name=" + (shown ? quoted_form(*shown) : "None") + ")";
    }
  }

  // Equal when both are handles of this class on one card of one model cell; the orderings
  // are not defined.
  static py::Ref compare(const CardHandle& self, PyObject* other, int op) {
    if (op != Py_EQ && op != Py_NE) return py::Ref::borrow(Py_NotImplemented);
    bool equal = false;
    if (K::python_class().holds(other)) {
      const CardHandle& that = py::value<CardHandle>(other);
      equal = self.model == that.model && self.slot == that.slot;
    }
    return py::Ref::borrow(equal == (op == Py_EQ) ? Py_True : Py_False);
  }

  static std::vector<PyMethodDef> methods(std::initializer_list<PyMethodDef> own) {
    std::vector<PyMethodDef> first;
    if constexpr (Numbered<K>) {
      first.push_back(py::method<&set_id, py::join<K::name, ".set_id">(), "id">(
          "Rewrite this card's own id only; references elsewhere do not move."));
    }
    const PyMethodDef last[] = {
        py::method<&append_comment, py::join<K::name, ".append_comment">(), "text">(),
        py::method<&remove, py::join<K::name, ".remove">()>(),
    };
    return py::table<PyMethodDef>({first, {own.begin(), own.size()}, last});
  }

  static std::vector<PyGetSetDef> properties(std::initializer_list<PyGetSetDef> own) {
    std::vector<PyGetSetDef> first;
    std::vector<PyGetSetDef> last;
    if constexpr (Numbered<K>) {
      first.push_back(py::property<&id, &assign_id>("id"));
      last.push_back(py::property<&well_formed>("well_formed"));
    }
    last.push_back(py::property<&diagnostics>("diagnostics"));
    last.push_back(py::property<&line>("line"));
    last.push_back(py::property<&text, &set_text>("text"));
    return py::table<PyGetSetDef>({first, {own.begin(), own.size()}, last});
  }

  static std::array<PyType_Slot, 4> slots() {
    return {py::repr<&repr>(), py::str<&text>(), py::hash<&hash>(), py::richcompare<&compare>()};
  }
};

// The class object of the handle class K with its own members among the shared ones.
template <class K>
class HandleClass {
 public:
  explicit HandleClass(const char* doc, std::initializer_list<PyMethodDef> methods = {},
                       std::initializer_list<PyGetSetDef> properties = {})
      : methods_(Frame<K>::methods(methods)),
        properties_(Frame<K>::properties(properties)),
        slots_(Frame<K>::slots()),
        class_({
            .name = full_name.text,
            .doc = doc,
            .methods = methods_.data(),
            .getset = properties_.data(),
            .slots = slots_,
        }) {}

  py::Class<CardHandle>& get() { return class_; }

 private:
  static constexpr auto full_name = py::join<"quarvel.", K::name>();
  std::vector<PyMethodDef> methods_;
  std::vector<PyGetSetDef> properties_;
  std::array<PyType_Slot, 4> slots_;
  py::Class<CardHandle> class_;
};

}  // namespace quarvel::handles
