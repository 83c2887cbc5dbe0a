/*
 * Runs the built studio program as its own process and judges it only by exit status and error
 * text. With no display set it must end with status 1 and the GTK failure text, and an unknown
 * option must end with status 2.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/temp_project.h"

namespace halbor::host {
namespace {

// The program as a user starts it; what it writes and its exit status are the contract.
platform::CapturedOutput run_studio(std::vector<std::string> args) {
  platform::SpawnOptions options;
  options.program = HALBOR_STUDIO_PATH;
  options.args = std::move(args);
  auto ran = platform::run_captured(std::move(options));
  // A failed spawn fails the test and yields an empty result, so the later checks fail instead of
  // reading an empty optional.
  EXPECT_TRUE(ran.has_value());
  return ran.value_or(platform::CapturedOutput{});
}

TEST(StartUp, EndsWithItsFailureTextWhenNoWindowCanBeOpened) {
  // Both variables are cleared for this scope, leaving the program no X11 or Wayland display to
  // open.
  testing::ScopedEnv display("DISPLAY", std::nullopt);
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const platform::CapturedOutput out = run_studio({});
  EXPECT_EQ(out.status.code, 1);
  EXPECT_EQ(out.stderr_bytes,
            "error while running Halbor Studio: failed to initialise GTK: cannot open the "
            "display\n");
}

TEST(StartUp, RefusesAnOptionItDoesNotKnow) {
  const platform::CapturedOutput out = run_studio({"--nope"});
  EXPECT_EQ(out.status.code, 2);
  EXPECT_EQ(out.stderr_bytes, "halbor-studio: unknown option --nope\n");
}

}  // namespace
}  // namespace halbor::host
