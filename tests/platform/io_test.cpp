#include "platform/io.h"

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/expected_matchers.h"
#include "support/temp_project.h"

namespace halbor::platform {
namespace {

TEST(WriteAllTest, ClosedReaderIsAnErrorEvenWithTheDefaultSignalDisposition) {
  auto previous = std::signal(SIGPIPE, SIG_DFL);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueHandle read_end(fds[0]);
  UniqueHandle write_end(fds[1]);
  ASSERT_OK(write_all(write_end, "r"));
  read_end.reset();
  // Twice: the first raised signal must not stay pending for the second.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto written = write_all(write_end, "q");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text(), "Broken pipe (os error 32)");
  }
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  std::signal(SIGPIPE, previous);
}

// Pieces past one system call's share, empty ones among them, and pieces larger than the
// pipe, which the system takes in part; copied, and lent to a pipe or (copied after all) to a
// file.
TEST(WriteAllTest, PiecesArriveWholeAndInOrder) {
  static const std::string large(300'000, 'x');
  static const std::vector<std::string> owned = [] {
    std::vector<std::string> texts;
    for (int i = 0; i < 2500; ++i) texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ",");
    return texts;
  }();
  std::vector<std::string_view> pieces(owned.begin(), owned.end());
  pieces.insert(pieces.begin() + 3, large);
  pieces.insert(pieces.begin() + 1500, large);
  pieces.push_back("end");
  std::string expected;
  for (const std::string_view piece : pieces) expected.append(piece);

  using Write =
      std::expected<void, OsError> (*)(const UniqueHandle&, std::span<const std::string_view>);
  const struct {
    const char* name;
    Write write;
    bool to_file;
  } cases[] = {
      {"copied to a pipe", &write_all, false},
      {"lent to a pipe", &write_all_lent, false},
      {"lent to a file", &write_all_lent, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string received;
    if (c.to_file) {
      char name[] = "/tmp/halbor-io-test-XXXXXX";
      UniqueHandle file(::mkstemp(name));
      ASSERT_TRUE(file.valid());
      ::unlink(name);
      EXPECT_OK(c.write(file, pieces));
      char buffer[65536];
      for (off_t at = 0;; at += static_cast<off_t>(sizeof buffer)) {
        const ssize_t got = ::pread(file.get(), buffer, sizeof buffer, at);
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
      }
    } else {
      int fds[2];
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      UniqueHandle read_end(fds[0]);
      UniqueHandle write_end(fds[1]);
      std::thread reader([&] {
        char buffer[4096];  // small reads, so that writes come back short
        for (;;) {
          auto got = read_some(read_end, buffer);
          if (!got || *got == 0) break;
          received.append(buffer, *got);
        }
      });
      EXPECT_OK(c.write(write_end, pieces));
      write_end.reset();
      reader.join();
    }
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
  }
}

// A file says how much of it is left from where reading stands; a pipe has no such figure.
TEST(BytesLeftInFileTest, AFileFromWhereReadingStandsAndNothingForAPipe) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "calls.txt").string();
  UniqueHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  ASSERT_OK(write_all(file, "write_project_file {}\n"));
  ASSERT_EQ(::lseek(file.get(), 6, SEEK_SET), 6);
  EXPECT_EQ(bytes_left_in_file(file), std::optional<std::size_t>(16));
  ASSERT_EQ(::lseek(file.get(), 0, SEEK_END), 22);
  EXPECT_EQ(bytes_left_in_file(file), std::optional<std::size_t>(0));

  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueHandle read_end(fds[0]);
  UniqueHandle write_end(fds[1]);
  ASSERT_OK(write_all(write_end, "greet {}\n"));
  EXPECT_EQ(bytes_left_in_file(read_end), std::nullopt);
}

}  // namespace
}  // namespace halbor::platform
