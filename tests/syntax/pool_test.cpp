#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

}  // namespace
}  // namespace quarvel
