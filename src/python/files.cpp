#include "python/files.hpp"

#include <cerrno>
#include <string>
#include <utility>

#include "core/model/files.hpp"
#include "python/pass_hold.hpp"
#include "python/py/text.hpp"
#include "python/py/unlocked.hpp"

namespace quarvel {

namespace {

// Raises a file error as Python's own file functions do: OSError called with the error number,
// its description and the file name, which makes the subclass for the number.
[[noreturn]] void raise_file_error(int number, const std::string& description,
                                   const FilePath& path) {
  py::Ref code = py::check(PyLong_FromLong(number));
  py::Ref text = py::unicode(description);
  py::Ref error = py::check(PyObject_CallFunctionObjArgs(PyExc_OSError, code.get(), text.get(),
                                                         path.given.get(), nullptr));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
  throw py::Pending{};
}

// Every failure names the file. The failures the system does not report have the nearest
// system error number and their own text, and text that is not UTF-8 says where its first bad
// byte is.
[[noreturn]] void raise_os(std::error_code error, const FilePath& path, size_t bad_byte = 0) {
  if (error.category() == std::system_category())
    raise_file_error(error.value(), error.message(), path);
  if (error == files::Error::InvalidUtf8) {
    raise_file_error(
        EILSEQ, error.message() + " (first bad byte at offset " + std::to_string(bad_byte) + ")",
        path);
  }
  if (error == files::Error::TooLarge) raise_file_error(EFBIG, error.message(), path);
  if (error == files::Error::WriteZero) raise_file_error(EIO, error.message(), path);
  throw py::Raise{PyExc_OSError, error.message()};
}

// Runs a file call with the interpreter lock released; a signal that interrupts one of its
// waits runs the handlers, and what a handler raises ends the call.
template <class Call>
auto waiting(Call call) {
  return py::unlocked([&](py::Released& released) {
    pass_hold_point();
    return call([&] { return released.run_signal_handlers(); });
  });
}

// Raises the error a signal handler set, or the failure as a file error.
[[noreturn]] void raise_failure(std::error_code error, const FilePath& path, size_t bad_byte = 0) {
  if (PyErr_Occurred()) throw py::Pending{};
  raise_os(error, path, bad_byte);
}

}  // namespace

files::Text read_text_file(const FilePath& path) {
  auto text = waiting([&](const files::Interrupted& interrupted) {
    return files::read_text(path.name, files::kMaxTextBytes, interrupted);
  });
  if (!text) raise_failure(text.error().error, path, text.error().bad_byte);
  return std::move(*text);
}

void save_cards(const FilePath& path, const Cst& cst) {
  auto saved = waiting([&](const files::Interrupted& interrupted) {
    return files::save(path.name, cst, interrupted);
  });
  if (!saved) raise_failure(saved.error(), path);
}

}  // namespace quarvel

namespace quarvel::py {

FilePath From<FilePath>::convert(PyObject* object) {
  Ref fs = check(PyOS_FSPath(object));
  Ref encoded =
      PyBytes_Check(fs.get()) ? Ref::borrow(fs.get()) : check(PyUnicode_EncodeFSDefault(fs.get()));
  char* data = nullptr;
  Py_ssize_t size = 0;
  check(PyBytes_AsStringAndSize(encoded.get(), &data, &size));
  std::string name(data, static_cast<size_t>(size));
  if (name.find('\0') != std::string::npos) throw Raise{PyExc_ValueError, "embedded null byte"};
  return {std::move(name), std::move(fs)};
}

}  // namespace quarvel::py
