#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace quarvel::bench {

// The deck `name` in the directory QUARVEL_BENCH_DECKS, read once; null when absent.
inline const std::string* deck(const std::string& name) {
  static std::map<std::string, std::optional<std::string>> cache;
  auto [it, fresh] = cache.try_emplace(name);
  if (fresh) {
    const char* dir = std::getenv("QUARVEL_BENCH_DECKS");
    std::ifstream in(std::string(dir ? dir : "") + "/" + name, std::ios::binary | std::ios::ate);
    if (dir && in) {
      std::string text(static_cast<size_t>(in.tellg()), '\0');
      in.seekg(0);
      if (in.read(text.data(), static_cast<std::streamsize>(text.size())))
        it->second = std::move(text);
    }
  }
  return it->second ? &*it->second : nullptr;
}

// The deck `name`, or null once the benchmark is marked as skipped.
inline const std::string* deck_for(benchmark::State& state, const std::string& name) {
  const std::string* text = deck(name);
  if (!text) state.SkipWithError(("no deck " + name + " in QUARVEL_BENCH_DECKS").c_str());
  return text;
}

}  // namespace quarvel::bench
