#pragma once

#include <type_traits>

#include "python/py/python.hpp"

namespace quarvel::py {

// The interpreter lock let go by the calling thread for as long as this lives. Taking it back
// never ends the thread: once the interpreter has begun to exit, a thread other than the one
// that exits waits here for the process to end, as the interpreter itself would end it by
// unwinding its stack, which no noexcept frame of ours may see.
class Released {
 public:
  Released() : state_(PyEval_SaveThread()) {}
  Released(const Released&) = delete;
  ~Released() { take_back(state_); }

  // For a blocking call that a signal interrupted: runs the interpreter's signal handlers with
  // the lock taken, as its own file calls do. False when a handler raised, whose error is then
  // set; true to try the call again.
  bool run_signal_handlers();

  static void take_back(PyThreadState* state) noexcept;

 private:
  PyThreadState* state_;
};

// Runs `f` with the interpreter lock released, so that other threads run while it waits on a
// file; the lock is taken back however `f` ends. `f` must touch no Python object. An `f` that
// takes the Released may run the signal handlers through it.
template <class F>
decltype(auto) unlocked(F&& f) {
  Released released;
  if constexpr (std::is_invocable_v<F, Released&>) {
    return f(released);
  } else {
    return f();
  }
}

// Makes the interpreter's exit close the way back for the threads that wait without the lock:
// called once, when the module is made.
void close_at_exit();

}  // namespace quarvel::py
