#include "workspace/terminal_output.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/expected_matchers.h"
#include "support/fake_tools.h"

namespace halbor::workspace {
namespace {

using core::Json;

// Each read is one event of its own, and the program's end one exit. Windows' pseudo console
// draws what its program prints, so there the bytes that arrive are its drawing.
TEST(TerminalOutputTest, EachReadBecomesOneEventAndTheEndOneExit) {
#ifdef _WIN32
  auto pty = platform::Pty::open({24, 80});
#else
  auto pty = platform::Pty::open({});
#endif
  ASSERT_OK(pty);
  auto reader = pty->reader();
  ASSERT_OK(reader);
  platform::PtySpawnOptions options;
#ifdef _WIN32
  options.program = "cmd.exe";
  // A long burst, then a short piece apart.
  options.args = {"/d", "/c",
                  "for /l %i in (1,1,400) do @echo " + std::string(78, 'a') +
                      "& ping -n 2 127.0.0.1 > nul & echo b"};
  const std::size_t fewest_events = 3;
#else
  options.program = "/bin/sh";
  // A long burst, then short pieces apart: each event must carry its own bytes only.
  options.args = {"-c",
                  "head -c 20000 /dev/zero | tr '\\0' a; sleep 0.2; printf b; sleep 0.2; "
                  "printf '\\377c'"};
  const std::size_t fewest_events = 4;
#endif
  auto process = pty->spawn(options);
  ASSERT_OK(process);

  auto events = std::make_shared<testing::RecordingEvents>();
  forward_terminal_output(core::AppHandle{events, nullptr}, "t1", std::move(*reader));

  const auto recorded = events->events();
  ASSERT_GE(recorded.size(), fewest_events);
  std::string bytes;
  bool alone = false;
  for (std::size_t i = 0; i + 1 < recorded.size(); ++i) {
    ASSERT_EQ(recorded[i].name, "terminal-output");
    const Json& data = recorded[i].payload["data"];
    ASSERT_LE(data.size(), kTerminalReadSize);
    for (const auto& byte : data) bytes += static_cast<char>(byte.get<int>());
    alone |= data == Json::array({'b'});
  }
#ifdef _WIN32
  EXPECT_GT(bytes.size(), kTerminalReadSize) << "the burst came in more than one read";
  EXPECT_NE(bytes.find(std::string(78, 'a')), std::string::npos);
  EXPECT_NE(bytes.find('b', bytes.rfind('a')), std::string::npos) << "the output's end arrived";
#else
  EXPECT_EQ(bytes, std::string(20000, 'a') +
                       "b\xff"
                       "c");
  EXPECT_TRUE(alone) << "a short read after a long one carries nothing of the long one";
#endif
  EXPECT_EQ(recorded.back().name, "terminal-exit");
  EXPECT_EQ(recorded.back().payload, (Json{{"terminal_id", "t1"}}));
}

}  // namespace
}  // namespace halbor::workspace
