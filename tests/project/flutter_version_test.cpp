#include "project/flutter_version.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace halbor::project {
namespace {

// Detection and the doctor read the same text with their own rules; each row shows both.
TEST(FlutterVersionTest, DetectionAndDoctorRulesSideBySide) {
  struct Case {
    const char* output;
    std::optional<std::string> version;  // detection
    std::optional<std::string> channel;  // detection
    const char* label;                   // doctor
    const char* channel_label;           // doctor
  };
  const Case cases[] = {
      {"Flutter 3.24.3 \u2022 channel stable \u2022 https://github.com/flutter/flutter.git\n"
       "Framework \u2022 revision 2663184aa7 (4 weeks ago) \u2022 2024-09-11 16:27:48 -0500\n",
       "Flutter 3.24.3", "stable", "Flutter 3.24.3", "stable"},
      // Only detection knows the main channel; the doctor's four names do not include it.
      {"Flutter 3.27.0-1.0.pre.94 \u2022 channel main \u2022 https://github.com/flutter/flutter\n",
       "Flutter 3.27.0-1.0.pre.94", "main", "Flutter 3.27.0-1.0.pre.94", "Unknown"},
      // The doctor also takes a bullet before the name; "devtools" reads as dev there.
      {"Flutter 3.22.0 \u2022 channel [user-branch] \u2022 unknown source\n"
       "Tools \u2022 Dart 3.4.0 \u2022 DevTools 2.34.3\n",
       "Flutter 3.22.0", std::nullopt, "Flutter 3.22.0", "dev"},
      {"Flutter 3.16.0 \u2022 Channel Beta \u2022 x\n", "Flutter 3.16.0", std::nullopt,
       "Flutter 3.16.0", "beta"},
      {"  Flutter 3.10.0  \n", "Flutter 3.10.0", std::nullopt, "Flutter 3.10.0", "Unknown"},
      {"Flutter 3.10.0  \u2022 channel stable\n", "Flutter 3.10.0 ", "stable", "Flutter 3.10.0",
       "stable"},
      {"\nFlutter 3.10.0\n", std::nullopt, std::nullopt, "Unknown", "Unknown"},
      {"", std::nullopt, std::nullopt, "Unknown", "Unknown"},
  };
  for (const Case& c : cases) {
    const FlutterVersion detected = read_flutter_version(c.output);
    EXPECT_EQ(detected.version, c.version) << c.output;
    EXPECT_EQ(detected.channel, c.channel) << c.output;
    EXPECT_EQ(flutter_version_label(c.output), c.label) << c.output;
    EXPECT_EQ(flutter_channel_label(c.output), c.channel_label) << c.output;
  }
}

}  // namespace
}  // namespace halbor::project
