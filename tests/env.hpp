#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quarvel::test {

// Sets an environment variable until the object goes, then puts back what was there. A
// death-test child started meanwhile (threadsafe style) starts with it: the pool reads its size
// once per process, so a child is the way to run with another size.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A path for a file that a test shares with its death-test children. A child runs the test
// again from its start, so the name is made once per test process and handed down through the
// environment; test processes that run side by side get names of their own.
inline std::string scratch_path(const std::string& name) {
  std::string mine = testing::TempDir() + "quarvel_" + std::to_string(getpid()) + "_";
  setenv("QUARVEL_TEST_SCRATCH", mine.c_str(), 0);
  return std::getenv("QUARVEL_TEST_SCRATCH") + name;
}

}  // namespace quarvel::test
