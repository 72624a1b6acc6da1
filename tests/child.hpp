#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace quarvel::test {

// The peak resident size of this process so far.
inline size_t peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  return 0;
}

// How far the peak rose above `before_kib`. The kernel's resident count is approximate: a peak
// a few pages under where it was is no growth.
inline size_t peak_growth_kib(size_t before_kib) {
  size_t peak = peak_kib();
  return peak > before_kib ? peak - before_kib : 0;
}

// Lowers the peak to the present resident size, so that what was built before leaves no peak.
inline bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// Runs `work` in a forked child: a peak memory of its own, and a crash fails the caller's
// case, not the run. The bytes the work gives come back; none when the child crashed or the
// work gave none.
inline std::optional<std::string> in_child(
    const std::function<std::optional<std::string>()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fds[0]);
    std::optional<std::string> bytes = work();
    if (!bytes) _exit(3);
    for (size_t at = 0; at < bytes->size();) {
      ssize_t n = write(fds[1], bytes->data() + at, bytes->size() - at);
      if (n <= 0) _exit(2);
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return got;
}

}  // namespace quarvel::test
