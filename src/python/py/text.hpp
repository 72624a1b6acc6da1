#pragma once

#include <string>
#include <string_view>

#include "python/py/ref.hpp"

namespace quarvel::py {

// A new `str` from UTF-8 text.
Ref unicode(std::string_view utf8);
// The UTF-8 text of a `str`; Pending when it cannot be encoded (a lone surrogate).
std::string utf8(PyObject* str);
// str(object), as UTF-8.
std::string str(PyObject* object);
// The `__name__` of a class, and of the object's class.
std::string class_name(PyTypeObject* type);
std::string type_name(PyObject* object);
// "'{}' object cannot be converted to '{}'": the message of a value of the wrong class.
std::string cannot_convert(PyObject* object, std::string_view expected);

}  // namespace quarvel::py
