#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/model/model.hpp"
#include "edit/edit_cache.hpp"
#include "python/py/adapt.hpp"
#include "python/py/error.hpp"

namespace quarvel {

// The native model behind a Python Model and its card handles: reference-counted, and borrowed
// for each call, shared to read, exclusive to edit. Any thread may use it: a borrow is taken
// and given back with the interpreter lock held, and the model is touched only under the lock
// or a borrow. A pass that lets the lock go keeps a shared borrow meanwhile (it is lent): other
// threads may read the model, and one that would change it gets a RuntimeError. Any other
// conflicting borrow is an internal failure, as no Python code runs while a borrow is held.
// Beside the model it keeps the cache of the edits made through its handles, which a copy of
// the model starts without.
class SharedModel {
 public:
  explicit SharedModel(Model model) : model_(std::move(model)) {}

  class Read {
   public:
    explicit Read(SharedModel& cell) : cell_(cell) {
      if (cell.borrows_ < 0) throw py::Panic("already mutably borrowed");
      ++cell.borrows_;
    }
    Read(const Read&) = delete;
    ~Read() { --cell_.borrows_; }
    const Model& operator*() const { return cell_.model_; }
    const Model* operator->() const { return &cell_.model_; }
    const edit::EditCache& cache() const { return cell_.cache_; }

   private:
    SharedModel& cell_;
  };

  // A shared borrow for a pass that runs with the interpreter lock released.
  class Lent : public Read {
   public:
    explicit Lent(SharedModel& cell) : Read(cell), cell_(cell) { ++cell.lent_; }
    ~Lent() { --cell_.lent_; }

   private:
    SharedModel& cell_;
  };

  class Write {
   public:
    explicit Write(SharedModel& cell) : cell_(cell) {
      if (cell.lent_ > 0) {
        throw py::Raise{PyExc_RuntimeError,
                        "the model is in use by another thread, which holds it without the "
                        "interpreter lock (a save); it can be changed once that call returns"};
      }
      if (cell.borrows_ != 0) throw py::Panic("already borrowed");
      cell.borrows_ = -1;
    }
    Write(const Write&) = delete;
    ~Write() { cell_.borrows_ = 0; }
    Model& operator*() const { return cell_.model_; }
    Model* operator->() const { return &cell_.model_; }
    edit::EditCache& cache() const { return cell_.cache_; }

   private:
    SharedModel& cell_;
  };

  Read read() { return Read(*this); }
  Write write() { return Write(*this); }
  Lent lend() { return Lent(*this); }

 private:
  Model model_;
  edit::EditCache cache_;
  int borrows_ = 0;  // readers, or -1 while a writer holds it
  int lent_ = 0;     // readers among them that let the interpreter lock go
};

using ModelRef = std::shared_ptr<SharedModel>;

// The record inside a card handle: its model and the slot of its card.
struct CardHandle {
  ModelRef model;
  uint32_t slot;
};

// What a member that edits through the model's cache receives: both, borrowed exclusively.
struct Editing {
  Model& model;
  edit::EditCache& cache;
};

// What a Model member that hands out card handles receives: the model, borrowed shared, and
// the reference that each new handle keeps.
struct HandleSource {
  const ModelRef& ref;
  const Model& model;
};

}  // namespace quarvel

namespace quarvel::py {

// A member of a class holding a ModelRef receives the model itself, borrowed for the call:
// shared when it takes `const Model&`, exclusive when it takes `Model&`.
template <>
struct Receive<const Model&> {
  using Value = ModelRef;
  template <class Call>
  static decltype(auto) with(ModelRef& model, Call&& call) {
    auto borrowed = model->read();
    return call(*borrowed);
  }
};

template <>
struct Receive<Model&> {
  using Value = ModelRef;
  template <class Call>
  static decltype(auto) with(ModelRef& model, Call&& call) {
    auto borrowed = model->write();
    return call(*borrowed);
  }
};

template <>
struct Receive<Editing> {
  using Value = ModelRef;
  template <class Call>
  static decltype(auto) with(ModelRef& model, Call&& call) {
    auto borrowed = model->write();
    Editing editing{*borrowed, borrowed.cache()};
    return call(editing);
  }
};

template <>
struct Receive<HandleSource> {
  using Value = ModelRef;
  template <class Call>
  static decltype(auto) with(ModelRef& model, Call&& call) {
    auto borrowed = model->read();
    return call(HandleSource{model, *borrowed});
  }
};

// The receiver of a handle class: its model borrowed as `Check` takes it (`const Model&`:
// shared, `Model&`: exclusive), then the class's check, which turns the model and the slot
// into what the member reads or edits, or throws when the handle may not be used. A handle
// class declares its receivers as
//   template <> struct py::Receive<CellView> : py::HandleReceiver<&cell_view> {};
// so that a member `std::string text(CellView cell)` gets the checked card and nothing else.
template <auto Check>
struct HandleReceiver {
  using Value = CardHandle;
  template <class Call>
  static decltype(auto) with(CardHandle& handle, Call&& call) {
    return Receive<detail::Receiver<Check>>::with(handle.model, [&](auto& model) -> decltype(auto) {
      return call(Check(model, handle.slot));
    });
  }
};

}  // namespace quarvel::py
