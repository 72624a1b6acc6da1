#include "python/files.hpp"

#include <cerrno>
#include <string>

#include "core/model/files.hpp"
#include "python/py/text.hpp"

namespace quarvel {

namespace {

// The OSError subclass for a system error number, with the system's description of it; the
// failures the system does not report as OSError with their own text.
[[noreturn]] void raise_os(std::error_code error) {
  if (error.category() != std::system_category()) throw py::Raise{PyExc_OSError, error.message()};
  PyObject* type = PyExc_OSError;
  switch (error.value()) {
    case ENOENT:
      type = PyExc_FileNotFoundError;
      break;
    case EACCES:
    case EPERM:
      type = PyExc_PermissionError;
      break;
    case EEXIST:
      type = PyExc_FileExistsError;
      break;
    case EAGAIN:
      type = PyExc_BlockingIOError;
      break;
    case EINTR:
      type = PyExc_InterruptedError;
      break;
    case ETIMEDOUT:
      type = PyExc_TimeoutError;
      break;
    case EPIPE:
      type = PyExc_BrokenPipeError;
      break;
    case ECONNREFUSED:
      type = PyExc_ConnectionRefusedError;
      break;
    case ECONNRESET:
      type = PyExc_ConnectionResetError;
      break;
    case ECONNABORTED:
      type = PyExc_ConnectionAbortedError;
      break;
  }
  throw py::Raise{type, error.message() + " (os error " + std::to_string(error.value()) + ")"};
}

}  // namespace

files::Text read_text_file(const FilePath& path) {
  auto text = files::read_text(path.name);
  if (!text) raise_os(text.error());
  return std::move(*text);
}

void save_cards(const FilePath& path, const Cst& cst) {
  if (auto saved = files::save(path.name, cst); !saved) raise_os(saved.error());
}

}  // namespace quarvel

namespace quarvel::py {

FilePath From<FilePath>::convert(PyObject* object) {
  Ref fs = check(PyOS_FSPath(object));
  if (!PyUnicode_Check(fs.get()))
    throw Raise{PyExc_TypeError, cannot_convert(fs.get(), "PyString")};
  Ref encoded = check(PyUnicode_EncodeFSDefault(fs.get()));
  char* data = nullptr;
  Py_ssize_t size = 0;
  check(PyBytes_AsStringAndSize(encoded.get(), &data, &size));
  return {std::string(data, static_cast<size_t>(size))};
}

}  // namespace quarvel::py
