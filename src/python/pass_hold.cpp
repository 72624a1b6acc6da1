#include "python/pass_hold.hpp"

#include <condition_variable>
#include <mutex>

#include "python/py/adapt.hpp"
#include "python/py/unlocked.hpp"

namespace quarvel {
namespace {

// Never destroyed: a pass may wait here while the process ends.
struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  bool reached = false;
  bool released = false;
};

Hold& hold() {
  static Hold* made = new Hold;
  return *made;
}

void hold_next_pass() {
  std::lock_guard lock(hold().mutex);
  hold().armed = true;
  hold().reached = hold().released = false;
}

void await_held_pass() {
  py::unlocked([] {
    std::unique_lock lock(hold().mutex);
    hold().changed.wait(lock, [] { return hold().reached; });
  });
}

void release_held_pass() {
  {
    std::lock_guard lock(hold().mutex);
    hold().released = true;
  }
  hold().changed.notify_all();
}

}  // namespace

void pass_hold_point() {
  Hold& h = hold();
  std::unique_lock lock(h.mutex);
  if (!h.armed) return;
  h.armed = false;
  h.reached = true;
  h.changed.notify_all();
  h.changed.wait(lock, [&] { return h.released; });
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
