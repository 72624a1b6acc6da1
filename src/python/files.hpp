#pragma once

#include <string>
#include <string_view>

#include "python/py/args.hpp"
#include "syntax/cst.hpp"

namespace quarvel {

// A file name given from Python: a str, or a path-like object giving a str, in the file-system
// encoding. Bytes are refused.
struct FilePath {
  std::string name;
};

// The whole file as text; the OSError family when it cannot be read or is not UTF-8.
std::string read_text_file(const FilePath& path);

// Replaces the file (a symlink's target) by the card texts, written one by one. The new text
// goes to a temporary file in the same directory that is renamed over the target only once it
// is complete, so a failure leaves the old file as it was. An existing file keeps its
// permission bits.
void save_cards(const FilePath& path, const Cst& cst);

}  // namespace quarvel

namespace quarvel::py {

template <>
struct From<FilePath> {
  static FilePath convert(PyObject* object);
};

}  // namespace quarvel::py
