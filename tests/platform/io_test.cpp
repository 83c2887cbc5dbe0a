#include "platform/io.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/expected_matchers.h"

namespace halbor::platform {
namespace {

TEST(WriteAllTest, ClosedReaderIsAnErrorEvenWithTheDefaultSignalDisposition) {
  auto previous = std::signal(SIGPIPE, SIG_DFL);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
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

}  // namespace
}  // namespace halbor::platform
