/*
 * Turns the C++ exceptions thrown across the Python layer into the interpreter's error indicator.
 * A caller catches any exception and calls set_error_from_current, which picks by exception type:
 * an already-set error, a chosen Python class with a message, MemoryError, or an internal failure.
 * Internal failures are printed to stderr and then raised as PanicException, whose class
 * panic_type makes on first use and keeps in panic_class.
 */
#include "python/py/error.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

#include "python/py/text.hpp"

namespace quarvel::py {
namespace {

// Null until the first panic_type call; it then holds the class's reference for the rest of the
// process.
PyObject* panic_class = nullptr;

std::string demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // A status other than 0 means demangling failed and name holds null, so the raw mangled name is
  // returned instead; unique_ptr frees the malloc'd buffer either way.
  return status == 0 ? name.get() : type.name();
}

void raise(PyObject* type, std::string_view message) {
  // The "replace" handler turns invalid UTF-8 bytes into replacement characters. When the str
  // still can't be made, the error from that failure stays set instead.
  Ref text = Ref::steal(PyUnicode_DecodeUTF8(message.data(), message.size(), "replace"));
  if (text) PyErr_SetObject(type, text.get());
}

// Reports the failure on stderr, then raises it as PanicException.
void panic(const std::string& where, const char* message) {
  std::fprintf(stderr, "quarvel: internal failure (%s): %s\n", where.c_str(), message);
  // panic_type throws Pending if it can't make the class, so the catch keeps this noexcept path
  // from letting an exception escape.
  try {
    raise(panic_type(), message);
  } catch (const Pending&) {
    // Making the class failed; its error stays set.
  }
}

}  // namespace

Ref check(PyObject* result) {
  if (result == nullptr) throw Pending{};
  return Ref::steal(result);
}

void check(int status) {
  if (status == -1) throw Pending{};
}

void set_error_from_current() noexcept {
  try {
    throw;
  } catch (const Pending&) {
    // Pending promises a set error; if none is set, returning from a slot with no error would
    // mislead the interpreter, so it becomes a panic instead.
    if (!PyErr_Occurred()) panic("error indicator", "a Python call failed without an error");
  } catch (const Raise& e) {
    raise(e.type, e.message);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const Panic& e) {
    // Caught before std::exception, which Panic derives from through std::logic_error, so that its
    // source file and line name the failure, e.g. "object.hpp:42".
    panic(std::string(e.where().file_name()) + ":" + std::to_string(e.where().line()), e.what());
  } catch (const std::exception& e) {
    panic(demangled(typeid(e)), e.what());
  } catch (...) {
    panic("unknown exception", "a C++ exception of unknown type");
  }
}

PyObject* panic_type() {
  if (panic_class == nullptr) {
    // check throws Pending on failure and panic_class stays null, so a later call tries again.
    panic_class = check(PyErr_NewExceptionWithDoc(
                            "quarvel.PanicException",
                            "An internal failure of quarvel: a broken invariant, or a model used "
                            "against itself.",
                            PyExc_BaseException, nullptr))
                      .release();
  }
  return panic_class;
}

}  // namespace quarvel::py
