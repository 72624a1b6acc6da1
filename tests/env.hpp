#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "syntax/pool.hpp"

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

// The text `work` gives in a fresh process whose pool has the size `size` asks for; the child
// fails unless its pool really has one worker (`many` false) or more than one (`many` true).
// The text comes back through a scratch file named after `name`.
inline std::string text_apart(const std::string& name, const char* size, bool many,
                              const std::function<std::string()>& work) {
  std::string path = scratch_path(name + "_" + size);
  ScopedEnv env("RAYON_NUM_THREADS", size);
  EXPECT_EXIT(
      {
        std::ofstream(path) << work();
        std::exit((pool::workers() > 1) == many ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::remove(path.c_str());
  return text.str();
}

}  // namespace quarvel::test
