#include "python/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "python/py/text.hpp"

namespace quarvel {

namespace {

// The OSError subclass for an error number, with the system's description of it.
[[noreturn]] void raise_os(int err) {
  PyObject* type = PyExc_OSError;
  switch (err) {
    case ENOENT:
      type = PyExc_FileNotFoundError;
      break;
    case EACCES:
    case EPERM:
      type = PyExc_PermissionError;
      break;
    case EEXIST:
      type = PyExc_FileExistsError;
      break;
    case EAGAIN:
      type = PyExc_BlockingIOError;
      break;
    case EINTR:
      type = PyExc_InterruptedError;
      break;
    case ETIMEDOUT:
      type = PyExc_TimeoutError;
      break;
    case EPIPE:
      type = PyExc_BrokenPipeError;
      break;
    case ECONNREFUSED:
      type = PyExc_ConnectionRefusedError;
      break;
    case ECONNRESET:
      type = PyExc_ConnectionResetError;
      break;
    case ECONNABORTED:
      type = PyExc_ConnectionAbortedError;
      break;
  }
  char buf[256];
  std::string text = strerror_r(err, buf, sizeof buf);
  throw py::Raise{type, text + " (os error " + std::to_string(err) + ")"};
}

[[noreturn]] void raise_fixed(const char* message) {
  throw py::Raise{PyExc_OSError, message};
}

const char* c_name(const FilePath& path) {
  if (path.name.find('\0') != std::string::npos)
    raise_fixed("file name contained an unexpected NUL byte");
  return path.name.c_str();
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

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (c < 0xC2 || c > 0xF4 || i + len > n) return false;
    for (size_t k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    unsigned char d = p[i + 1];
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
        (c == 0xF4 && d > 0x8F))
      return false;
    i += len;
  }
  return true;
}

// Writes all of `data`; a write that takes nothing is an error of its own.
void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raise_os(errno);
    if (n == 0) raise_fixed("failed to write whole buffer");
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// The file a name stands for once symlinks are followed (a dangling link names its target).
std::string resolve_links(std::string name) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    ssize_t len = ::readlink(name.c_str(), target.data(), target.size());
    if (len < 0) raise_os(errno);
    target.resize(static_cast<size_t>(len));
    size_t slash = name.rfind('/');
    name = target.starts_with('/') || slash == std::string::npos
               ? target
               : name.substr(0, slash + 1) + target;
  }
  raise_os(ELOOP);
}

mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Umask:"))
      return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

// Card texts through one 8192-byte buffer; long texts go straight to the file.
class CardWriter {
 public:
  explicit CardWriter(int fd) : fd_(fd) {}
  void add(std::string_view text) {
    if (text.size() < kSize - used_) {
      std::memcpy(buf_ + used_, text.data(), text.size());
      used_ += text.size();
      return;
    }
    flush();
    if (text.size() >= kSize) {
      write_all(fd_, text);
    } else {
      std::memcpy(buf_, text.data(), text.size());
      used_ = text.size();
    }
  }
  void flush() {
    write_all(fd_, {buf_, used_});
    used_ = 0;
  }

 private:
  static constexpr size_t kSize = 8192;
  int fd_;
  char buf_[kSize];
  size_t used_ = 0;
};

}  // namespace

std::string read_text_file(const FilePath& path) {
  Fd fd(::open(c_name(path), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) raise_os(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) raise_os(errno);
  // One byte more than the size, so that the read that finds the end needs no new room.
  std::string text(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 1 << 16, '\0');
  size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raise_os(errno);
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  text.resize(used);
  if (!valid_utf8(text)) raise_fixed("stream did not contain valid UTF-8");
  return text;
}

// Bytes of the target's name kept in the temporary file's name; with the dot and the random
// suffix it stays under the usual 255-byte limit of one name.
constexpr size_t kTempStem = 200;

void save_cards(const FilePath& path, const Cst& cst) {
  std::string target = resolve_links(c_name(path));
  if (target.empty()) raise_os(ENOENT);
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  // The rename needs only the directory's permission: a file the caller may not write stays.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) raise_os(errno);
  mode_t mode = exists ? (st.st_mode & 07777) : new_file_mode();
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + "." + base.substr(0, kTempStem) + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) raise_os(errno);
  try {
    if (::fchmod(fd.get(), mode) != 0) raise_os(errno);
    CardWriter out(fd.get());
    for (const Card& card : cst.cards())
      out.add(card.text());
    out.flush();
    if (::fsync(fd.get()) != 0) raise_os(errno);
    if (fd.close() != 0) raise_os(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) raise_os(errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace quarvel

namespace quarvel::py {

FilePath From<FilePath>::convert(PyObject* object) {
  Ref fs = check(PyOS_FSPath(object));
  if (!PyUnicode_Check(fs.get()))
    throw Raise{PyExc_TypeError, cannot_convert(fs.get(), "PyString")};
  Ref encoded = check(PyUnicode_EncodeFSDefault(fs.get()));
  char* data = nullptr;
  Py_ssize_t size = 0;
  check(PyBytes_AsStringAndSize(encoded.get(), &data, &size));
  return {std::string(data, static_cast<size_t>(size))};
}

}  // namespace quarvel::py
