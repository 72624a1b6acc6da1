#pragma once

// The interpreter's API, always with Py_ssize_t lengths. Py_LIMITED_API comes from the build:
// only the stable ABI of Python 3.9 may be used.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
