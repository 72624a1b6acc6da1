#include "core/model/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/utf8.hpp"
#include "syntax/pool.hpp"

namespace quarvel::files {

namespace {

class Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "quarvel.files"; }
  std::string message(int e) const override {
    switch (static_cast<Error>(e)) {
      case Error::InvalidUtf8:
        return "stream did not contain valid UTF-8";
      case Error::NulInName:
        return "file name contained an unexpected NUL byte";
      case Error::WriteZero:
        return "failed to write whole buffer";
      case Error::TooLarge:
        return "stream is larger than 4 GiB, the most a deck may hold";
    }
    return "unknown file error";
  }
};

using Done = std::expected<void, std::error_code>;

std::unexpected<std::error_code> fail(int err) {
  return std::unexpected(std::error_code(err, std::system_category()));
}

std::unexpected<std::error_code> fail(Error e) {
  return std::unexpected(make_error_code(e));
}

// Text that is not UTF-8, from the bad byte at `offset` on.
std::unexpected<ReadFailure> invalid_utf8(size_t offset) {
  return std::unexpected(ReadFailure{Error::InvalidUtf8, offset});
}

// The name as the system takes it; a NUL inside would cut it short without a word.
std::expected<std::string, std::error_code> c_name(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(Error::NulInName);
  return std::string(path);
}

// An open descriptor, closed when it goes unless closed by hand.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// A system call made again for as long as a signal interrupts it and `interrupted` says to try
// again; when it says not to, the call fails with EINTR.
template <class Call>
auto retrying(const Interrupted& interrupted, Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
    if (!interrupted()) {
      errno = EINTR;
      return result;
    }
  }
}

// Writes all of `data`; a write that takes nothing is an error of its own. A write that takes
// part is what a signal leaves of one that waited: it counts as interrupted before the next wait.
Done write_all(int fd, std::string_view data, const Interrupted& interrupted) {
  while (!data.empty()) {
    ssize_t n = retrying(interrupted, [&] { return ::write(fd, data.data(), data.size()); });
    if (n < 0) return fail(errno);
    if (n == 0) return fail(Error::WriteZero);
    bool part = static_cast<size_t>(n) < data.size();
    data.remove_prefix(static_cast<size_t>(n));
    if (part && !interrupted()) return fail(EINTR);
  }
  return {};
}

// Card texts through one 8192-byte buffer; long texts go straight to the file.
class CardWriter {
 public:
  CardWriter(int fd, const Interrupted& interrupted) : fd_(fd), interrupted_(interrupted) {}
  Done add(std::string_view text) {
    if (text.size() < kSize - used_) {
      std::memcpy(buf_ + used_, text.data(), text.size());
      used_ += text.size();
      return {};
    }
    if (Done d = flush(); !d) return d;
    if (text.size() >= kSize) return write_all(fd_, text, interrupted_);
    std::memcpy(buf_, text.data(), text.size());
    used_ = text.size();
    return {};
  }
  Done flush() { return write_all(fd_, {buf_, std::exchange(used_, 0)}, interrupted_); }

 private:
  static constexpr size_t kSize = 8192;
  int fd_;
  const Interrupted& interrupted_;
  char buf_[kSize];
  size_t used_ = 0;
};

// The live cards in document order, then what is left in the buffer.
Done write_cards(int fd, const Cst& cst, const Interrupted& interrupted) {
  CardWriter out(fd, interrupted);
  for (const Card& card : cst.cards())
    if (Done d = out.add(card.text()); !d) return d;
  return out.flush();
}

// The file a name stands for once symlinks are followed (a dangling link names its target).
std::expected<std::string, std::error_code> resolve_links(std::string name) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    ssize_t len = ::readlink(name.c_str(), target.data(), target.size());
    if (len < 0) return fail(errno);
    target.resize(static_cast<size_t>(len));
    size_t slash = name.rfind('/');
    name = target.starts_with('/') || slash == std::string::npos
               ? target
               : name.substr(0, slash + 1) + target;
  }
  return fail(ELOOP);
}

// 0666 less the umask, read without changing it (umask() would, for every thread at once).
mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Umask:"))
      return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

// Makes a rename in the directory `dir` durable, where the directory can be opened to read: one
// that may be written and searched but not listed has the new name all the same. A file system
// that cannot sync a directory says EINVAL: there is nothing more to do on it.
Done sync_directory(int dir) {
  Fd fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return {};
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return fail(errno);
  return {};
}

// Bytes of the target's name kept in the temporary file's name; with the dot and the random
// suffix it stays under the usual 255-byte limit of one name.
constexpr size_t kTempStem = 200;

// A new file in `dir` named `stem` and six random letters or digits, open to write; its name is
// written into `name`.
int create_temporary(int dir, const std::string& stem, std::string& name) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem;
    for (int i = 0; i < 6; ++i)
      name += kLetters[random() % kLetters.size()];
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The temporary file is made, renamed and removed relative to the directory as it was opened:
// a directory moved meanwhile takes the whole save along, and keeps no temporary file.
Done save_replacing(const std::string& target, const Cst& cst, const Interrupted& interrupted) {
  if (target.empty()) return fail(ENOENT);
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  // The rename needs only the directory's permission: a file the caller may not write stays.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
  mode_t mode = exists ? (st.st_mode & 07777) : new_file_mode();
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  Fd dir_fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() < 0) return fail(errno);
  std::string temp;
  Fd fd(create_temporary(dir_fd.get(), "." + base.substr(0, kTempStem) + ".", temp));
  if (fd.get() < 0) return fail(errno);
  Done done = [&]() -> Done {
    if (::fchmod(fd.get(), mode) != 0) return fail(errno);
    if (Done d = write_cards(fd.get(), cst, interrupted); !d) return d;
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::renameat(dir_fd.get(), temp.c_str(), dir_fd.get(), base.c_str()) != 0) return fail(errno);
    return {};
  }();
  if (!done) {
    ::unlinkat(dir_fd.get(), temp.c_str(), 0);
    return done;
  }
  return sync_directory(dir_fd.get());
}

// A FIFO or a device takes the text where it is; errors on closing are ignored.
Done save_in_place(const std::string& name, const Cst& cst, const Interrupted& interrupted) {
  Fd fd(
      retrying(interrupted, [&] { return ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); }));
  if (fd.get() < 0) return fail(errno);
  return write_cards(fd.get(), cst, interrupted);
}

// From this many bytes on, a regular file is read in parallel pieces.
constexpr size_t kParallelRead = size_t{1} << 20;

// Reads [from, to) of the file at those offsets; false when the file ends first.
std::expected<bool, std::error_code> read_range(int fd, char* out, size_t from, size_t to) {
  while (from < to) {
    ssize_t n = ::pread(fd, out + from, to - from, static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) return false;
    from += static_cast<size_t>(n);
  }
  return true;
}

// The whole of a regular file of `size` bytes, in fresh memory of its own; a large file is read
// in parallel pieces, so that its pages are first touched by many threads. None when the file
// turns out to have another size.
std::expected<std::optional<Text>, std::error_code> read_whole(int fd, size_t size) {
  auto buffer = std::make_shared<Buffer>(size + 1);
  char* out = buffer->data();
  std::vector<std::expected<bool, std::error_code>> pieces;
  if (size < kParallelRead) {
    pieces.push_back(read_range(fd, out, 0, size));
  } else {
    pieces.resize(pool::pieces(size));
    pool::for_each_range(
        size, [&](size_t k, size_t a, size_t b) { pieces[k] = read_range(fd, out, a, b); });
  }
  for (const auto& piece : pieces)
    if (!piece) return std::unexpected(piece.error());
  if (!std::all_of(pieces.begin(), pieces.end(), [](const auto& piece) { return *piece; }))
    return std::nullopt;
  // The byte after the end must not be there: a file that grew is read again as it comes.
  std::expected<bool, std::error_code> more = read_range(fd, out, size, size + 1);
  if (!more) return std::unexpected(more.error());
  if (*more) return std::nullopt;
  return Text{std::move(buffer), {out, size}};
}

}  // namespace

const std::error_category& category() {
  static const Category c;
  return c;
}

std::expected<Text, ReadFailure> read_text(std::string_view path, size_t limit,
                                           const Interrupted& interrupted) {
  auto name = c_name(path);
  if (!name) return std::unexpected(name.error());
  Fd fd(retrying(interrupted, [&] { return ::open(name->c_str(), O_RDONLY | O_CLOEXEC); }));
  if (fd.get() < 0) return fail(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  bool regular = S_ISREG(st.st_mode);
  size_t size = regular ? static_cast<size_t>(st.st_size) : 0;
  if (size > limit) return fail(Error::TooLarge);
  if (regular) {
    auto whole = read_whole(fd.get(), size);
    if (!whole) return std::unexpected(whole.error());
    if (*whole) {
      if (auto bad = utf8::first_bad((*whole)->text)) return invalid_utf8(*bad);
      return std::move(**whole);
    }
    if (::lseek(fd.get(), 0, SEEK_SET) < 0) return fail(errno);
  }
  // A pipe, or a file that changed size while it was read: the text grows as it comes. One byte
  // more than the size, so that the read that finds the end needs no new room.
  // The bytes are checked as they come: a stream without end (/dev/zero, /dev/urandom) fails
  // at its first bad byte or past the limit. Room never grows past one byte over the limit, and
  // grows in place of what it held: a stream at the limit is held once, not twice.
  auto text = std::make_shared<Buffer>(regular ? size + 1 : std::min<size_t>(1 << 16, limit + 1));
  size_t used = 0, checked = 0;
  for (;;) {
    if (used == text->size()) text->resize(std::min(text->size() * 2, limit + 1));
    ssize_t n = retrying(
        interrupted, [&] { return ::read(fd.get(), text->data() + used, text->size() - used); });
    if (n < 0) return fail(errno);
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (used > limit) return fail(Error::TooLarge);
    std::string_view fresh(text->data() + checked, used - checked);
    size_t whole = utf8::whole_prefix(fresh);
    if (auto bad = utf8::first_bad(fresh.substr(0, whole))) return invalid_utf8(checked + *bad);
    checked += whole;
  }
  std::string_view view(text->data(), used);
  if (auto bad = utf8::first_bad(view.substr(checked))) return invalid_utf8(checked + *bad);
  return Text{std::move(text), view};
}

std::expected<void, std::error_code> save(std::string_view path, const Cst& cst,
                                          const Interrupted& interrupted) {
  auto name = c_name(path);
  if (!name) return std::unexpected(name.error());
  // Through the name itself, not its resolved target: a link such as /dev/stdout may end in no
  // name at all (/proc/self/fd/1 reads "pipe:[…]").
  struct stat st;
  if (::stat(name->c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return save_in_place(*name, cst, interrupted);
  auto target = resolve_links(std::move(*name));
  if (!target) return std::unexpected(target.error());
  return save_replacing(*target, cst, interrupted);
}

}  // namespace quarvel::files
