#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <new>
#include <string>

#include "child.hpp"
#include "env.hpp"
#include "syntax/cst.hpp"
#include "syntax/pool.hpp"

namespace quarvel {
namespace {

TEST(Pool, SizeFromTheEnvironment) {
  size_t online = static_cast<size_t>(sysconf(_SC_NPROCESSORS_ONLN));
  using O = std::optional<std::string_view>;
  struct {
    O threads, cpus;
    size_t size;
  } cases[] = {
      {"3", "5", 3},
      {"0", "5", online},
      {std::nullopt, "5", 5},
      {"x", "5", 5},
      {"-2", "5", 5},
      {"", "6", 6},
      {"+4", std::nullopt, 4},
      {std::nullopt, "0", online},
      {std::nullopt, std::nullopt, online},
      {"2x", "x", online},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pool::size_from(c.threads, c.cpus), c.size)
        << c.threads.value_or("-") << " " << c.cpus.value_or("-");
}

TEST(Pool, NeverMorePiecesThanItems) {
  size_t most = 4 * pool::workers();
  struct {
    size_t items, pieces;
  } cases[] = {
      {0, 1},
      {1, 1},
      {3, std::min<size_t>(3, most)},
      {size_t{1} << 40, most},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pool::pieces(c.items), c.pieces) << c.items;
}

// A size far beyond the machine gives the pool no more workers than the machine runs at once,
// prints nothing (the threading library's warning included) and cuts a 3 MiB parse into no
// more pieces than those workers use: it parses as quickly as any other.
TEST(PoolDeathTest, AbsurdSizeIsHeldToTheMachine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::ScopedEnv absurd("RAYON_NUM_THREADS", "100000000");
  EXPECT_EXIT(
      {
        std::string text = "t\n";
        for (int i = 0; text.size() < (size_t{3} << 20); ++i)
          text += std::to_string(i) + " 0 -1\n";
        bool same = Cst::parse(text).to_source() == text;
        size_t machine = static_cast<size_t>(sysconf(_SC_NPROCESSORS_ONLN));
        std::exit(
            same && pool::workers() <= machine && pool::pieces(text.size()) <= 4 * machine ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

int threads_of_this_process() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// Run in a fresh process, so that no earlier test has started the pool.
TEST(PoolDeathTest, SmallDeckStartsNoThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string text = "t\n1 0 -1\n\n1 so 5\n\nm1 1001 1\n";
        Cst cst = Cst::parse(text);
        bool same = cst.to_source() == text;
        std::exit(same && !pool::started() && threads_of_this_process() == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(PoolDeathTest, ForkedChildKeepsParsing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string text = "t\n";
        for (int i = 0; text.size() < (size_t{3} << 20); ++i)
          text += std::to_string(i) + " 0 -1\n";
        bool ok = Cst::parse(text).to_source() == text;
        pid_t pid = fork();
        if (pid == 0) std::_Exit(Cst::parse(text).to_source() == text ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        std::exit(ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

size_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) return std::stoul(line.substr(7)) << 10;
  return 0;
}

// Parses a deck large enough for parallel passes in children under address-space limits from
// what the process maps to well past what the workers take, each child forked before any pass
// so that its first pass starts the pool. Prints how many gave each outcome; true when each
// parsed (on the calling thread or on the pool) or failed with std::bad_alloc, some parsed on
// the calling thread, and the pool starts without a limit.
bool parses_under_tight_limits() {
  // Few cards, whose long comments make the parse little more memory than the text.
  std::string text = "t\n";
  for (int i = 0; text.size() < (size_t{3} << 20); ++i)
    text += std::to_string(i) + " 0 -1\nc " + std::string(1000, 'x') + "\n";
  std::map<std::string, int> seen;
  for (size_t mib = 0; mib <= pool::workers() * 136; mib += 8) {
    auto got = test::in_child([&]() -> std::optional<std::string> {
      rlimit limit{mapped_bytes() + (mib << 20), RLIM_INFINITY};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::nullopt;
      try {
        if (Cst::parse(text).to_source() != text) return "wrong text";
        return threads_of_this_process() == 1 ? "alone" : "pool";
      } catch (const std::bad_alloc&) {
        return "bad_alloc";
      }
    });
    ++seen[got.value_or("crashed")];
  }
  bool pool = Cst::parse(text).to_source() == text && threads_of_this_process() > 1;
  for (const auto& [outcome, count] : seen)
    std::fprintf(stderr, "%s: %d\n", outcome.c_str(), count);
  size_t sound = seen.count("alone") + seen.count("pool") + seen.count("bad_alloc");
  return sound == seen.size() && seen.count("alone") && (pool || pool::workers() == 1);
}

// Without room for the workers' stacks, the first parallel pass runs on the calling thread (or
// the parse fails with std::bad_alloc where it does not fit either): never an abort, never
// another exception.
TEST(PoolDeathTest, WithoutRoomForTheWorkersAParseRunsOnTheCallingThread) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(parses_under_tight_limits() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quarvel
