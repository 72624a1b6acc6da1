#pragma once

#include <utility>

#include "python/py/python.hpp"

namespace quarvel::py {

// An owned reference to a Python object, released when the Ref goes. Move-only, so every
// reference is released exactly once.
class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* object) { return Ref(object); }
  static Ref borrow(PyObject* object) {
    Py_XINCREF(object);
    return Ref(object);
  }

  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    Ref(std::move(other)).swap(*this);
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  // Hands the reference to the caller (a slot returning a new reference to the interpreter).
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit Ref(PyObject* object) : object_(object) {}
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

  PyObject* object_ = nullptr;
};

}  // namespace quarvel::py
