#pragma once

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

}  // namespace quarvel::test
