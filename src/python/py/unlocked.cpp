#include "python/py/unlocked.hpp"

#include <pthread.h>
#include <unistd.h>

#include <mutex>

#include "python/py/error.hpp"
#include "python/py/ref.hpp"

namespace quarvel::py {
namespace {

// Whether the interpreter has begun to exit, and on which thread. A thread holds the mutex
// while it takes the lock back, so that the exit, which closes the gate under the mutex, never
// finds one half way. Never destroyed: a thread may wait here while the process ends. A forked
// child gets a fresh one, as a thread that held the mutex is not there to let it go.
struct Gate {
  std::mutex mutex;
  bool closed = false;
  unsigned long exiting_thread = 0;
};

Gate* the_gate = new Gate;

Gate& gate() {
  return *the_gate;
}

void fresh_gate_in_child() {
  the_gate = new Gate;
}

// Run by the interpreter's exit, before it stops the other threads: the lock is let go while
// the gate closes, so that a thread taking it back meanwhile gets through first.
PyObject* close_gate(PyObject*, PyObject*) noexcept {
  PyThreadState* state = PyEval_SaveThread();
  {
    std::lock_guard lock(gate().mutex);
    gate().closed = true;
    gate().exiting_thread = PyThread_get_thread_ident();
  }
  PyEval_RestoreThread(state);
  return Ref::borrow(Py_None).release();
}

[[noreturn]] void wait_for_the_end() noexcept {
  for (;;)
    ::pause();
}

}  // namespace

void Released::take_back(PyThreadState* state) noexcept {
  Gate& g = gate();
  g.mutex.lock();
  if (g.closed && PyThread_get_thread_ident() != g.exiting_thread) {
    g.mutex.unlock();
    wait_for_the_end();
  }
  PyEval_RestoreThread(state);
  g.mutex.unlock();
}

bool Released::run_signal_handlers() {
  take_back(state_);
  bool raised = PyErr_CheckSignals() != 0;
  state_ = PyEval_SaveThread();
  return !raised;
}

void close_at_exit() {
  static PyMethodDef definition = {"_close_at_exit", &close_gate, METH_NOARGS, nullptr};
  Ref atexit = check(PyImport_ImportModule("atexit"));
  Ref function = check(PyCFunction_NewEx(&definition, nullptr, nullptr));
  Ref done = check(PyObject_CallMethod(atexit.get(), "register", "O", function.get()));
  if (int failed = ::pthread_atfork(nullptr, nullptr, &fresh_gate_in_child); failed != 0)
    throw Panic("pthread_atfork failed");
}

}  // namespace quarvel::py
