/*
 * Tests how the doctor's fix verification spots analyzer errors, and how it runs flutter pub get
 * and then flutter analyze in the project folder. VerificationTest puts a scratch machine's bin
 * folder ahead of the fake tools on PATH and leaves FLUTTER_ROOT unset during each test. Every
 * line the tools print reaches the dispatcher as a safe-fix:output event, and outputs() reads
 * those back in order. A failing run's error text is built from the same kept lines.
 */
#include "doctor/fix_verification.h"

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_flutter_listings.h"
#include "support/fake_tools.h"
#include "support/temp_project.h"

namespace halbor::doctor {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A line counts as an error when the word error is followed by a blank, a separator (a hyphen or
// the escaped multibyte one) and another blank, anywhere in the line. A missing blank on either
// side, as in error- or -x, does not count. Neither does another severity such as info or warning.
TEST(AnalyzerErrorsTest, ErrorLinesInEitherSeparatorStyle) {
  struct Case {
    const char* output;
    bool errors;
  };
  const Case cases[] = {
      {"  error - Undefined name 'x' - lib/main.dart:3:3 - undefined_identifier\n", true},
      {"  error \xE2\x80\xA2 Undefined name 'x' \xE2\x80\xA2 lib/main.dart:3:3\n", true},
      {"error - at the very start\n", true},
      {"lib/a.dart: error - inside the line\n", true},
      {"x error \xE2\x80\xA2 inside the line\n", true},
      {"   info - Don't invoke 'print' in production code - lib\\main.dart:50:27\n", false},
      {"warning \xE2\x80\xA2 Unused import \xE2\x80\xA2 lib/main.dart:2:8\n", false},
      {"  error- no blank before the hyphen\n", false},
      {"  error-prone code - lib/main.dart\n", false},
      {"an error -x\n", false},
      {"2 issues found. (ran in 2.1s)\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(analyzer_reports_errors(c.output), c.errors) << c.output;
}

class VerificationTest : public ::testing::Test {
 protected:
  TempDir machine;
  TempDir project;
  ScopedEnv flutter_root{"FLUTTER_ROOT", std::nullopt};
  // Listed first, so a script written to machine's bin/flutter is found before the fake launcher.
  testing::ScopedPath path{{machine.path() / "bin", testing::fake_tools_dir()}};
  testing::Dispatcher dispatcher;

  std::vector<std::string> outputs() {
    std::vector<std::string> lines;
    for (const auto& event : dispatcher.events().events()) {
      if (event.name == "safe-fix:output") lines.push_back(event.payload.get<std::string>());
    }
    return lines;
  }
  std::expected<std::string, std::string> verify() {
    return verify_with_pub_get_and_analyze(dispatcher.app(), project.path(), true);
  }
};

// The fake tool records each run with the project as its folder, and pub get comes strictly before
// analyze.
TEST_F(VerificationTest, BothToolsRunInTheProjectFolder) {
  const std::string record = (machine.path() / "record").string();
  ScopedEnv recording("HALBOR_FAKE_PUB_RECORD", record);
  ASSERT_TRUE(verify().has_value());
  EXPECT_EQ(testing::recorded_runs(machine, "record"),
            project.str() + "\n[pub][get]\n" + project.str() + "\n[analyze]\n");
}

TEST_F(VerificationTest, LinesAreKeptOrDroppedAsRead) {
  // The stdout file mixes a CR LF ending, an empty line, a line with escaped bytes, a line of
  // blanks and a last line with no newline.
  machine.write("out.txt", std::string("first\r\n\nsecond \xFF\xFE bad\n   \nthird"));
  machine.write("err.txt", "warning on stderr\n\n");
  ScopedEnv out("HALBOR_FAKE_PUB_GET_OUT", (machine.path() / "out.txt").string());
  ScopedEnv err("HALBOR_FAKE_PUB_GET_ERR", (machine.path() / "err.txt").string());
  ScopedEnv code("HALBOR_FAKE_PUB_GET_EXIT", "65");
  const auto result = verify();
  ASSERT_FALSE(result);
  // The line of blanks is kept, and the trimmed buffer drops it again.
  EXPECT_EQ(outputs(), (std::vector<std::string>{"first", "   ", "third", "warning on stderr"}));
  // The kept lines are joined under a heading that ends in a colon, and stderr's trailing empty
  // line does not appear.
  EXPECT_EQ(result.error(), "flutter pub get failed:\nfirst\n   \nthird\nwarning on stderr");
}

// When every kept line is blank, the message falls back to the short form, which ends in a full
// stop. The blank lines still go out as events.
TEST_F(VerificationTest, LinesOfBlanksOnlyFailWithTheShortText) {
  machine.write("out.txt", "  \n\t\n");
  ScopedEnv out("HALBOR_FAKE_PUB_GET_OUT", (machine.path() / "out.txt").string());
  ScopedEnv code("HALBOR_FAKE_PUB_GET_EXIT", "1");
  EXPECT_EQ(verify().error(), "flutter pub get failed.");
  EXPECT_EQ(outputs(), (std::vector<std::string>{"  ", "\t"}));
}

TEST_F(VerificationTest, OutputIsStreamedWhileTheToolRuns) {
  // pub get prints a line, then waits until the test has seen it as an event.
  const std::string go = (machine.path() / "go").string();
  testing::write_tool(machine, "bin/flutter",
                      {"if [ \"$1\" = pub ]; then\n"
                       "  echo 'Resolving dependencies...'\n"
                       "  while [ ! -e '" +
                           go +
                           "' ]; do sleep 0.02; done\n"
                           "  echo 'Got dependencies!'\n"
                           "fi\n",
                       "if not \"%~1\"==\"pub\" exit /b 0\n"
                       "echo Resolving dependencies...\n"
                       ":wait\n"
                       "if not exist \"" +
                           go +
                           "\" goto wait\n"
                           "echo Got dependencies!\n"});
  // verify runs on its own thread, so this thread can watch the events while the tool is still
  // blocked.
  auto running = std::async(std::launch::async, [&] { return verify(); });
  const bool seen = dispatcher.events().wait_for([](const auto& event) {
    return event.name == "safe-fix:output" && event.payload == "Resolving dependencies...";
  });
  // The file is written whether or not the event came, so the tool always exits and running.get()
  // cannot hang. seen alone tells whether the line arrived before the tool ended.
  machine.write("go", "");
  EXPECT_TRUE(seen);
  EXPECT_TRUE(running.get().has_value());
  EXPECT_EQ(outputs(),
            (std::vector<std::string>{"Resolving dependencies...", "Got dependencies!"}));
}

TEST_F(VerificationTest, AFullStandardErrorDoesNotStallTheTool) {
  // Far more than a pipe holds goes to stderr before stdout ends. A loop of echo in cmd.exe
  // takes minutes for this, so the batch file has a program print the lines.
  std::string noise;
  for (int i = 0; i < 20000; ++i) {
    noise += "Downloading package " + std::to_string(i) + " of a long list of packages\n";
  }
  const std::string printer =
      testing::write_printing_tool(machine, "noise", noise, 2, 0, testing::WindowsForm::Exe)
          .string();
  // The script ignores its arguments, so pub get and analyze each print all 20001 lines.
  testing::write_tool(machine, "bin/flutter",
                      {"i=0\n"
                       "while [ $i -lt 20000 ]; do\n"
                       "  echo \"Downloading package $i of a long list of packages\" >&2\n"
                       "  i=$((i + 1))\n"
                       "done\n"
                       "echo done\n",
                       "\"" + printer +
                           "\"\n"
                           "echo done\n"});
  ASSERT_TRUE(verify().has_value());
  const auto lines = outputs();
  // stdout first, then stderr, for each of the two runs.
  ASSERT_EQ(lines.size(), 2u * 20001u);
  // Index 0 is the first run's stdout line and indexes 1 to 20000 are its stderr lines, so
  // lines[20000] is that run's last noise line.
  EXPECT_EQ(lines[0], "done");
  EXPECT_EQ(lines[1], "Downloading package 0 of a long list of packages");
  EXPECT_EQ(lines[20000], "Downloading package 19999 of a long list of packages");
}

}  // namespace
}  // namespace halbor::doctor
