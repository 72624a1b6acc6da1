#pragma once

#include <memory>

#include "core/model.hpp"
#include "python/py/error.hpp"

namespace quarvel {

// The native model behind a Python Model and its card handles: reference-counted, touched only
// by the thread that owns them, and borrowed for each call, shared to read, exclusive to edit.
// A conflicting borrow is an internal failure; no Python code runs while a borrow is held.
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

   private:
    SharedModel& cell_;
  };

  class Write {
   public:
    explicit Write(SharedModel& cell) : cell_(cell) {
      if (cell.borrows_ != 0) throw py::Panic("already borrowed");
      cell.borrows_ = -1;
    }
    Write(const Write&) = delete;
    ~Write() { cell_.borrows_ = 0; }
    Model& operator*() const { return cell_.model_; }
    Model* operator->() const { return &cell_.model_; }

   private:
    SharedModel& cell_;
  };

  Read read() { return Read(*this); }
  Write write() { return Write(*this); }

 private:
  Model model_;
  int borrows_ = 0;  // readers, or -1 while a writer holds it
};

using ModelRef = std::shared_ptr<SharedModel>;

}  // namespace quarvel
