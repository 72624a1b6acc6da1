#pragma once

#include <span>

#include "python/py/python.hpp"

namespace quarvel {

// A pause for tests of the passes that let the interpreter lock go (a file call, a parse): once
// armed, the next such pass stops once it has let the lock go, holding its model lent if it
// has one, until let go; other threads run meanwhile. Called by those passes, without the lock.
void pass_hold_point();

// The module's private functions that drive it: `_hold_next_pass()` arms it,
// `_await_held_pass()` waits (without the lock) until a pass stops there, and
// `_release_held_pass()` lets that pass go on.
std::span<PyMethodDef> pass_hold_functions();

}  // namespace quarvel
