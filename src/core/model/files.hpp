#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "syntax/cst.hpp"

// Reading a deck file and writing cards to one. Failures are std::error_codes: the system's
// own error numbers, or one of files::Error for what the system does not report.
namespace quarvel::files {

enum class Error {
  InvalidUtf8 = 1,  // "stream did not contain valid UTF-8"
  NulInName,        // "file name contained an unexpected NUL byte"
  WriteZero,        // "failed to write whole buffer"
  TooLarge,         // "stream is larger than 4 GiB, the most a deck may hold"
};

const std::error_category& category();

inline std::error_code make_error_code(Error e) {
  return {static_cast<int>(e), category()};
}

// A file's whole text, in memory that `keeper` owns: a parse can borrow it as it is.
struct Text {
  std::shared_ptr<const void> keeper;
  std::string_view text;
};

// The most bytes a deck file may hold.
inline constexpr size_t kMaxTextBytes = size_t{1} << 32;

// Why a file could not be read, and for Error::InvalidUtf8 the offset of its first bad byte.
struct ReadFailure {
  ReadFailure(std::error_code error, size_t bad_byte = 0) : error(error), bad_byte(bad_byte) {}
  std::error_code error;
  size_t bad_byte;
};

// What a call that waits on a file does when a signal interrupts it (EINTR): true to try again,
// false to give up with EINTR.
using Interrupted = std::function<bool()>;

inline bool try_again() {
  return true;
}

// The whole file as text; fails when it cannot be read, is not UTF-8 or holds more than `limit`
// bytes. A stream (a pipe, a device) is checked as it arrives: it fails at its first bad byte,
// or once past the limit, not when it ends.
std::expected<Text, ReadFailure> read_text(std::string_view path, size_t limit = kMaxTextBytes,
                                           const Interrupted& interrupted = try_again);

// Writes the live cards' texts, in document order, through one 8192-byte buffer. A regular file
// (a symlink's target, or a new file) is replaced: the text goes to a temporary file in the same
// directory that is renamed over it only once complete, so a failure leaves the old file as it
// was, and an existing file keeps its permission bits. The file is synced before the rename and
// its directory after it, so the saved text survives a crash of the machine. Anything else that
// exists (a FIFO, a device) is opened, truncated and written in place, and stays what it is.
std::expected<void, std::error_code> save(std::string_view path, const Cst& cst,
                                          const Interrupted& interrupted = try_again);

}  // namespace quarvel::files

template <>
struct std::is_error_code_enum<quarvel::files::Error> : std::true_type {};
