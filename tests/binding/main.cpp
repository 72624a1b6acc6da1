#include <gtest/gtest.h>

#include "python/py/python.hpp"

// One interpreter for the whole run, as when the module is imported.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the cases (ctest's discovery, also under the sanitizers) starts no interpreter.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  Py_InitializeEx(0);
  int status = RUN_ALL_TESTS();
  if (Py_FinalizeEx() < 0) status = 1;
  return status;
}
