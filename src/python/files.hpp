#pragma once

#include <string>
#include <string_view>

#include "core/model/files.hpp"
#include "python/py/args.hpp"
#include "syntax/cst.hpp"

namespace quarvel {

// A file name given from Python as the interpreter's own file functions take it: a str in the
// file-system encoding, bytes as they are, or a path-like object giving either.
struct FilePath {
  std::string name;
  // The str or bytes that the name came from: what file errors name, as Python's own do.
  py::Ref given;
};

// files::read_text, with the interpreter lock released while it reads; its failure raised as
// the OSError family.
files::Text read_text_file(const FilePath& path);

// files::save, with the interpreter lock released while it writes; its failure raised as the
// OSError family. `cst` is read with the lock released: its model must be lent meanwhile.
void save_cards(const FilePath& path, const Cst& cst);

}  // namespace quarvel

namespace quarvel::py {

template <>
struct From<FilePath> {
  static FilePath convert(PyObject* object);
};

}  // namespace quarvel::py
