#include "workspace/terminal_output.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/expected_matchers.h"
#include "support/fake_tools.h"

namespace halbor::workspace {
namespace {

using core::Json;

TEST(TerminalOutputTest, EachReadBecomesOneEventAndTheEndOneExit) {
  auto pty = platform::Pty::open({});
  ASSERT_OK(pty);
  auto reader = pty->reader();
  ASSERT_OK(reader);
  platform::PtySpawnOptions options;
  options.program = "/bin/sh";
  // A long burst, then short pieces apart: each event must carry its own bytes only.
  options.args = {"-c",
                  "head -c 20000 /dev/zero | tr '\\0' a; sleep 0.2; printf b; sleep 0.2; "
                  "printf '\\377c'"};
  auto process = pty->spawn(options);
  ASSERT_OK(process);

  auto events = std::make_shared<testing::RecordingEvents>();
  forward_terminal_output(core::AppHandle{events, nullptr}, "t1", std::move(*reader));

  const auto recorded = events->events();
  ASSERT_GE(recorded.size(), 4u);
  std::string bytes;
  bool alone = false;
  for (std::size_t i = 0; i + 1 < recorded.size(); ++i) {
    ASSERT_EQ(recorded[i].name, "terminal-output");
    const Json& data = recorded[i].payload["data"];
    ASSERT_LE(data.size(), kTerminalReadSize);
    for (const auto& byte : data) bytes += static_cast<char>(byte.get<int>());
    alone |= data == Json::array({'b'});
  }
  EXPECT_EQ(bytes, std::string(20000, 'a') +
                       "b\xff"
                       "c");
  EXPECT_TRUE(alone) << "a short read after a long one carries nothing of the long one";
  EXPECT_EQ(recorded.back().name, "terminal-exit");
  EXPECT_EQ(recorded.back().payload, (Json{{"terminal_id", "t1"}}));
}

}  // namespace
}  // namespace halbor::workspace
