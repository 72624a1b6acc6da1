#pragma once

#include "python/py/python.hpp"

namespace quarvel::py {

// Runs `f` with the interpreter lock released, so that other threads run while it waits on a
// file; the lock is taken back however `f` ends. `f` must touch no Python object and no model.
template <class F>
decltype(auto) unlocked(F&& f) {
  struct Released {
    PyThreadState* state = PyEval_SaveThread();
    Released() = default;
    Released(const Released&) = delete;
    ~Released() { PyEval_RestoreThread(state); }
  } released;
  return f();
}

}  // namespace quarvel::py
