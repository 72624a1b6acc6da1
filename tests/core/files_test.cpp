#include "core/model/files.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "child.hpp"
#include "corpus.hpp"

// What each fsync of this program was given, in order: the file layer syncs through the
// system's call, and this definition stands in front of it.
struct Synced {
  bool directory;
  ino_t inode;
  friend bool operator==(const Synced&, const Synced&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Synced& s) {
    return out << (s.directory ? "directory " : "file ") << s.inode;
  }
};
std::vector<Synced> synced;

extern "C" int fsync(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0) synced.push_back({S_ISDIR(st.st_mode), st.st_ino});
  static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

namespace quarvel {
namespace {

namespace fs = std::filesystem;

std::error_code os_error(int err) {
  return {err, std::system_category()};
}

// A title and cells, `bytes` long or a little more.
std::string deck_of(size_t bytes) {
  std::string deck = "t\n";
  while (deck.size() < bytes)
    deck += "1 0 -1\n";
  return deck;
}

class Files : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::TempDir() + "quarvel_files_XXXXXX";
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const char* name) const { return (dir / name).string(); }

  std::string fifo() const {
    std::string p = path("fifo");
    EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
    return p;
  }

  void write(const std::string& p, std::string_view text) const {
    std::ofstream(p, std::ios::binary) << text;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir;
};

// Text that is not UTF-8 is refused with the offset of its first bad byte.
TEST_F(Files, ReadTextTakesUtf8Only) {
  struct {
    std::string bytes;
    std::optional<size_t> bad;
  } cases[] = {
      {"", std::nullopt},
      {"t\r\ncaf\xC3\xA9\n", std::nullopt},
      {"\xEF\xBB\xBFt\n", std::nullopt},  // the byte-order mark stays
      {"t \xF0\x9F\x98\x80\n", std::nullopt},
      {"t\n1 0 -1 $ \xFF\n", 11},
      {"t \xE2\x82", 2},          // cut short
      {"t \xED\xA0\x80", 2},      // a surrogate
      {"t \xC0\xAF", 2},          // an overlong form
      {"t \xF4\x90\x80\x80", 2},  // beyond U+10FFFF
      {std::string(20, 'x') + "\x80", 20},
  };
  for (const auto& c : cases) {
    std::string p = path("deck.i");
    write(p, c.bytes);
    auto text = files::read_text(p);
    if (!c.bad) {
      ASSERT_TRUE(text) << c.bytes;
      EXPECT_EQ(text->text, c.bytes);
    } else {
      ASSERT_FALSE(text) << c.bytes;
      EXPECT_EQ(text.error().error, files::Error::InvalidUtf8);
      EXPECT_EQ(text.error().bad_byte, *c.bad) << c.bytes;
      EXPECT_EQ(text.error().error.message(), "stream did not contain valid UTF-8");
    }
  }
}

// A file of a few MiB is read in pieces at once; the text is the same, and a bad byte in its last
// piece still fails it.
TEST_F(Files, ReadTextOfALargeFile) {
  std::string p = path("large.i");
  std::string deck = deck_of(size_t{3} << 20);
  ASSERT_GT(deck.size(), size_t{2} << 20);
  write(p, deck);
  auto text = files::read_text(p);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, deck);
  write(p, deck + "\xFF");
  text = files::read_text(p);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().error, files::Error::InvalidUtf8);
  EXPECT_EQ(text.error().bad_byte, deck.size());
  // Of two bad bytes in different pieces, the first is named.
  size_t middle = deck.size() / 2;
  deck[middle] = '\x80';
  write(p, deck + "\xFF");
  text = files::read_text(p);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().bad_byte, middle);
}

TEST_F(Files, ReadTextFailures) {
  struct {
    std::string path;
    std::error_code error;
  } cases[] = {
      {path("missing.i"), os_error(ENOENT)},
      {dir.string(), os_error(EISDIR)},
      {path("deck.i") + std::string(1, '\0') + "x", files::Error::NulInName},
  };
  write(path("deck.i"), "t\n");
  for (const auto& c : cases) {
    auto text = files::read_text(c.path);
    ASSERT_FALSE(text) << c.path;
    EXPECT_EQ(text.error().error, c.error) << c.path;
  }
  EXPECT_EQ(make_error_code(files::Error::NulInName).message(),
            "file name contained an unexpected NUL byte");
}

// A stream without end is checked as it comes: it fails at its first bad byte, or once past
// the limit, in a child whose address space would not hold what an unchecked read takes. Room
// for the limit once is enough: the text grows in place, never copied into a second buffer.
TEST(ReadTextOfAStream, StopsEarly) {
  struct {
    const char* path;
    size_t limit;
    std::error_code error;
  } cases[] = {
      {"/dev/urandom", files::kMaxTextBytes, files::Error::InvalidUtf8},
      {"/dev/zero", size_t{1} << 20, files::Error::TooLarge},
      {"/dev/zero", size_t{384} << 20, files::Error::TooLarge},
  };
  for (const auto& c : cases) {
    std::optional<std::string> got = test::in_child([&]() -> std::optional<std::string> {
      // A first read sets up what any read needs (the pool's threads, their heaps), so that the
      // room left is the text's.
      (void)files::read_text("/dev/zero", size_t{64} << 20);
      size_t vm_kib = 0;
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) vm_kib = std::stoul(line.substr(7));
      rlimit limit{(vm_kib << 10) + (size_t{512} << 20), RLIM_INFINITY};
      limit.rlim_max = limit.rlim_cur;
      if (vm_kib == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) return std::nullopt;
      auto text = files::read_text(c.path, c.limit);
      return text ? std::string("read") : text.error().error.message();
    });
    EXPECT_EQ(got, c.error.message()) << c.path;
  }
  EXPECT_EQ(make_error_code(files::Error::TooLarge).message(),
            "stream is larger than 4 GiB, the most a deck may hold");
}

// A pipe has no size to go by: the text grows as it comes.
TEST_F(Files, ReadTextFromAFifo) {
  std::string p = fifo();
  std::string deck = deck_of(200000);
  std::thread writer([&] { write(p, deck); });
  auto text = files::read_text(p);
  writer.join();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, deck);
}

// A bad byte past the first read of a pipe is named by its offset in the whole stream, whether
// more text follows it or it ends the stream.
TEST_F(Files, ReadTextFromAFifoNamesTheBadByte) {
  std::string p = fifo();
  for (size_t tail : {0, 100000}) {
    std::string deck = deck_of(150000);
    size_t bad = deck.size();
    deck += "\xFF" + std::string(tail, 'x');
    std::thread writer([&] {
      // The reader stops at the bad byte: the rest fails to go, without a signal.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      write(p, deck);
    });
    auto text = files::read_text(p);
    writer.join();
    ASSERT_FALSE(text) << tail;
    EXPECT_EQ(text.error().error, files::Error::InvalidUtf8);
    EXPECT_EQ(text.error().bad_byte, bad) << tail;
  }
}

// Cards of every size around the 8192-byte buffer, written one by one, give the deck's text.
TEST_F(Files, SaveWritesTheCardsOfTheDeck) {
  std::string deck = "title\n";
  for (size_t size : {1, 7, 8185, 8186, 8191, 8192, 8193, 20000, 3, 16384, 5})
    deck += "1 0 " + std::string(size, '1') + "\n";
  for (int i = 0; i < 3000; ++i)
    deck += std::to_string(i) + " 0 -1\n";
  std::string p = path("deck.i");
  write(p, std::string(100000, 'x'));
  ASSERT_TRUE(files::save(p, Cst::parse(deck)));
  EXPECT_EQ(test::read_file(p), deck);

  std::string empty = path("empty.i");
  ASSERT_TRUE(files::save(empty, Cst::parse("")));
  EXPECT_TRUE(fs::is_regular_file(empty));
  EXPECT_EQ(fs::file_size(empty), 0u);
  EXPECT_EQ(names(), (std::vector<std::string>{"deck.i", "empty.i"}));
}

TEST_F(Files, SaveReplacesARegularFileAndKeepsItsMode) {
  std::string target = path("target.i"), link = path("link.i");
  write(target, "old");
  fs::permissions(target, fs::perms(0640));
  fs::create_symlink("target.i", link);
  ASSERT_TRUE(files::save(link, Cst::parse("t\n")));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::read_file(target), "t\n");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));

  // A new file gets 0666 less the umask.
  mode_t mask = ::umask(027);
  auto saved = files::save(path("new.i"), Cst::parse("t\n"));
  ::umask(mask);
  ASSERT_TRUE(saved);
  EXPECT_EQ(fs::status(path("new.i")).permissions(), fs::perms(0640));
  EXPECT_EQ(names(), (std::vector<std::string>{"link.i", "new.i", "target.i"}));
}

// The text is synced before the rename and the directory after it: the new name survives a
// crash of the machine. Nothing is synced when writing in place.
TEST_F(Files, SaveSyncsTheFileThenItsDirectory) {
  auto inode = [](const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  std::string p = path("deck.i");
  for (const char* round : {"a new file", "a file replaced"}) {
    synced.clear();
    ASSERT_TRUE(files::save(p, Cst::parse("t\n")));
    EXPECT_EQ(synced, (std::vector<Synced>{{false, inode(p)}, {true, inode(dir.string())}}))
        << round;
  }
  std::string pipe = fifo();
  std::thread reader([&] { test::read_file(pipe); });
  synced.clear();
  ASSERT_TRUE(files::save(pipe, Cst::parse("t\n")));
  reader.join();
  ASSERT_TRUE(files::save("/dev/null", Cst::parse("t\n")));
  EXPECT_EQ(synced, std::vector<Synced>{});
}

// A FIFO is written in place: the reader gets the text and the FIFO stays a FIFO.
TEST_F(Files, SaveOntoAFifoWritesThroughIt) {
  std::string p = fifo();
  std::string deck = deck_of(100000);
  std::string got;
  std::thread reader([&] { got = test::read_file(p); });
  auto saved = files::save(p, Cst::parse(deck));
  reader.join();
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(got, deck);
  EXPECT_TRUE(fs::is_fifo(p));
  EXPECT_EQ(names(), (std::vector<std::string>{"fifo"}));
}

TEST(SaveOntoDevices, WrittenInPlace) {
  Cst cst = Cst::parse("t\n1 0 -1\n");
  EXPECT_TRUE(files::save("/dev/null", cst));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // A device that refuses the text reports it.
  auto full = files::save("/dev/full", cst);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), os_error(ENOSPC));
}

TEST_F(Files, SaveFailuresLeaveNothingBehind) {
  fs::create_directory(dir / "sub");
  struct {
    std::string path;
    std::error_code error;
  } cases[] = {
      {path("sub"), os_error(EISDIR)},
      {path("missing") + "/x.i", os_error(ENOENT)},
      {"", os_error(ENOENT)},
      {path("x.i") + std::string(1, '\0'), files::Error::NulInName},
  };
  for (const auto& c : cases) {
    auto saved = files::save(c.path, Cst::parse("t\n"));
    ASSERT_FALSE(saved) << c.path;
    EXPECT_EQ(saved.error(), c.error) << c.path;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"sub"}));
}

// A write that fails midway (here past a file-size limit, in a child of its own) leaves the old
// file as it was.
TEST_F(Files, SaveFailingMidwayLeavesTheOldFile) {
  std::string p = path("deck.i");
  write(p, "old text");
  Cst cst = Cst::parse(deck_of(35000));
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto saved = files::save(p, cst);
    std::_Exit(!saved && saved.error() == os_error(EFBIG) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::read_file(p), "old text");
  EXPECT_EQ(names(), (std::vector<std::string>{"deck.i"}));
}

}  // namespace
}  // namespace quarvel
