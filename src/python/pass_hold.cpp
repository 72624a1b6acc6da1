#include "python/pass_hold.hpp"

#include <atomic>

#include "python/py/adapt.hpp"
#include "python/py/unlocked.hpp"

namespace quarvel {
namespace {

// Never destroyed: a pass may wait here while the process ends. Atomic waits, not a condition
// variable: its wait would need a newer C++ runtime than the rest of the module.
struct Hold {
  std::atomic<bool> armed = false;
  std::atomic<bool> reached = false;
  std::atomic<bool> released = false;
};

Hold& hold() {
  static Hold* made = new Hold;
  return *made;
}

void wait_until_set(std::atomic<bool>& flag) {
  while (!flag.load())
    flag.wait(false);
}

void set_and_wake(std::atomic<bool>& flag) {
  flag.store(true);
  flag.notify_all();
}

void hold_next_pass() {
  hold().reached = false;
  hold().released = false;
  hold().armed = true;
}

void await_held_pass() {
  py::unlocked([] { wait_until_set(hold().reached); });
}

void release_held_pass() {
  set_and_wake(hold().released);
}

}  // namespace

void pass_hold_point() {
  Hold& h = hold();
  if (!h.armed.exchange(false)) return;
  set_and_wake(h.reached);
  wait_until_set(h.released);
}

std::span<PyMethodDef> pass_hold_functions() {
  static PyMethodDef functions[] = {
      py::function<&hold_next_pass, "_hold_next_pass">(),
      py::function<&await_held_pass, "_await_held_pass">(),
      py::function<&release_held_pass, "_release_held_pass">(),
  };
  return functions;
}

}  // namespace quarvel
