#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

namespace quarvel::fuzz {

// A broken property: says which, then aborts so that the fuzzer keeps the input.
inline void check(bool ok, std::string_view what,
                  std::source_location where = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "%s:%u: broken: %.*s\n", where.file_name(), where.line(),
               static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace quarvel::fuzz
