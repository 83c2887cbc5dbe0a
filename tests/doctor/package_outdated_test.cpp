/*
 * Tests how an upgrade candidate is looked up in a parsed pub outdated listing, and how the run
 * that produces that listing behaves. `outdated_candidate` is checked against a listing that mixes
 * malformed entries, names differing only in case, duplicates, and blank or non-string versions.
 * `run_pub_outdated` runs through the FakeFlutterListings fixture, whose fake tool's exit code,
 * stdout and stderr are set by environment variables. Every run captures stdout, to check that
 * success prints nothing and that each failure prints exactly one diagnostic line and returns an
 * empty JSON object.
 */
#include "doctor/package_outdated.h"

#include <string>

#include <gtest/gtest.h>

#include "fake_flutter_listings.h"
#include "support/system_forms.h"

namespace halbor::doctor {
namespace {

using testing::doctor_fixture;
using testing::ScopedEnv;
using testing::ScopedPath;
using testing::TempDir;

// The cases pin several rules. Entries that are not objects, or whose package is not a string, are
// skipped. Names match case-sensitively, so "FOO" finds nothing. The first entry with a name
// decides, so the later foo 5.0.0 and the second first_wins are ignored. Versions are trimmed, so
// " 1.3.0 " gives "1.3.0". A non-blank string upgradable version wins; otherwise the resolvable
// one is used; otherwise there is no candidate.
TEST(OutdatedCandidateTest, PicksUpgradableThenResolvable) {
  const core::Json listing = core::Json::parse(R"({"packages": [
    "not an object",
    {"package": 7},
    {"package": "Foo", "upgradable": {"version": "9.9.9"}},
    {"package": "foo", "upgradable": {"version": " 1.3.0 "}, "resolvable": {"version": "2.0.0"}},
    {"package": "foo", "upgradable": {"version": "5.0.0"}},
    {"package": "null_upgradable", "upgradable": null, "resolvable": {"version": "2.0.0"}},
    {"package": "blank_upgradable", "upgradable": {"version": "  "}, "resolvable": {"version": "2.0.0"}},
    {"package": "number_version", "upgradable": {"version": 2}, "resolvable": {"version": "2.1.0"}},
    {"package": "nothing", "upgradable": null, "resolvable": null},
    {"package": "blank_both", "upgradable": {"version": ""}, "resolvable": {"version": "\t"}},
    {"package": "first_wins"},
    {"package": "first_wins", "upgradable": {"version": "3.0.0"}}
  ]})");
  const struct {
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"foo", "1.3.0"},
      {"Foo", "9.9.9"},
      {"FOO", std::nullopt},
      {"null_upgradable", "2.0.0"},
      {"blank_upgradable", "2.0.0"},
      {"number_version", "2.1.0"},
      {"nothing", std::nullopt},
      {"blank_both", std::nullopt},
      {"first_wins", std::nullopt},
      {"absent", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(outdated_candidate(listing, c.name), c.expected) << c.name;
}

// A root that is not an object, packages that is not an array, and an upgradable given as a bare
// string instead of an object all yield no candidate.
TEST(OutdatedCandidateTest, ListingsOfAnotherShapeGiveNone) {
  for (const char* text : {R"({})", R"([])", R"("packages")", R"({"packages": {}})",
                           R"({"packages": [{"package": "foo", "upgradable": "1.0.0"}]})"}) {
    EXPECT_EQ(outdated_candidate(core::Json::parse(text), "foo"), std::nullopt) << text;
  }
}

class RunPubOutdatedTest : public testing::FakeFlutterListings {};

// The recorded line holds the project path followed by the arguments pub, outdated and --json, so
// the run must start in the project folder with exactly those arguments.
TEST_F(RunPubOutdatedTest, ParsesTheListingRunInTheProjectFolder) {
  ::testing::internal::CaptureStdout();
  const core::Json listing = run_pub_outdated(project.path());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(outdated_candidate(listing, "get"), "4.6.6");
  EXPECT_EQ(outdated_candidate(listing, "google_fonts"), "4.0.4");
  EXPECT_EQ(recorded(), project.str() + "\n[pub][outdated][--json]\n");
}

// A nonzero exit alone does not discard the listing. With exit code 1 and banner text on stderr,
// the JSON on stdout is still parsed and its candidates are found.
TEST_F(RunPubOutdatedTest, AFailedRunThatPrintsJsonIsUsed) {
  ScopedEnv exit_code("HALBOR_FAKE_PUB_OUTDATED_EXIT", "1");
  ScopedEnv noise("HALBOR_FAKE_PUB_OUTDATED_STDERR",
                  doctor_fixture("pub_outdated_banner.txt").string());
  ::testing::internal::CaptureStdout();
  const core::Json listing = run_pub_outdated(project.path());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(outdated_candidate(listing, "excel"), "2.1.0");
}

TEST_F(RunPubOutdatedTest, FailuresGiveAnEmptyObjectAndOneDiagnostic) {
  {
    // The usage error goes to the standard error; nothing on the standard output.
    ScopedEnv empty("HALBOR_FAKE_PUB_OUTDATED", testing::per_system("/dev/null", "NUL"));
    ScopedEnv usage("HALBOR_FAKE_PUB_OUTDATED_STDERR",
                    doctor_fixture("pub_outdated_transitive_flag_error.txt").string());
    ScopedEnv exit_code("HALBOR_FAKE_PUB_OUTDATED_EXIT", "64");
    ::testing::internal::CaptureStdout();
    // Exit 64 with an empty stdout gives an empty object and prints no diagnostic line.
    EXPECT_EQ(run_pub_outdated(project.path()), core::Json::object());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
  {
    ScopedEnv banner("HALBOR_FAKE_PUB_OUTDATED",
                     doctor_fixture("pub_outdated_banner.txt").string());
    ::testing::internal::CaptureStdout();
    // Here stdout holds banner text instead of JSON, so parsing fails and the run falls back to an
    // empty object.
    EXPECT_EQ(run_pub_outdated(project.path()), core::Json::object());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with("[Doctor] Failed to parse flutter pub outdated JSON: ")) << out;
    EXPECT_TRUE(out.ends_with("\n")) << out;
    // The only newline is the final character, so the parser's error text stays on the one
    // diagnostic line.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  }
}

// FLUTTER_ROOT is unset and PATH holds only an empty bin folder, so no Flutter is found and a
// single not-found line is printed. Next, FLUTTER_ROOT points at a launcher that cannot be
// started, and the start error's text follows the execute prefix.
TEST(RunPubOutdatedToolTest, MissingOrBrokenFlutter) {
  TempDir machine;
  ScopedEnv flutter_root("FLUTTER_ROOT", std::nullopt);
  ScopedPath path({machine.path() / "bin"});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_pub_outdated(machine.path()), core::Json::object());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[Doctor] Flutter SDK not found while checking outdated packages.\n");

  // A launcher that exists but cannot be started.
  testing::write_unexecutable_tool(machine, "sdk/bin/flutter");
  ScopedEnv root("FLUTTER_ROOT", machine.str() + "/sdk");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_pub_outdated(machine.path()), core::Json::object());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[Doctor] Failed to execute flutter pub outdated: " +
                testing::error_text("Permission denied (os error 13)", 2) + "\n");
}

}  // namespace
}  // namespace halbor::doctor
