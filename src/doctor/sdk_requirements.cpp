/*
 * Checks the installed Flutter and Dart versions against the environment constraints in
 * pubspec.yaml and adds issues. A version is the first whitespace-separated word of a tool's
 * version text that looks like a triple. A constraint is a set of alternatives split on "||", each
 * a list of whitespace-separated tokens that must all hold. A token that cannot be read counts as
 * holding, so only readable constraints can produce an incompatibility. After the checks an info
 * issue lists what was found. It is skipped when the pubspec did not parse, when Flutter is
 * missing (an error issue is added instead) or when `flutter --version` fails.
 */
#include "doctor/sdk_requirements.h"

#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "core/text.h"
#include "core/tool_execution.h"
#include "doctor/analysis_steps.h"
#include "project/flutter_version.h"

namespace halbor::doctor {
namespace {

using project::lookup_through_tags;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_version_word(std::string_view word) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; pieces.size() < 3;) {
    const std::size_t dot = word.find('.', start);
    pieces.push_back(word.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (pieces.size() < 3) return false;
  std::string_view third = pieces[2];
  while (!third.empty() && !is_ascii_digit(third.front())) third.remove_prefix(1);
  while (!third.empty() && !is_ascii_digit(third.back())) third.remove_suffix(1);
  return parse_version_number(pieces[0]) && parse_version_number(pieces[1]) &&
         parse_version_number(third);
}

// Compared one wider than the parts, so the caret's bound never wraps.
using WideTriple = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

WideTriple widen(const VersionTriple& v) { return {v.major, v.minor, v.patch}; }

// ^1.2.3 allows up to but not including 2.0.0. ^0.2.3 stops below 0.3.0, and ^0.0.3 below 0.0.4.
WideTriple caret_upper_bound(const VersionTriple& v) {
  if (v.major > 0) return {std::uint64_t{v.major} + 1, 0, 0};
  if (v.minor > 0) return {0, std::uint64_t{v.minor} + 1, 0};
  return {0, 0, std::uint64_t{v.patch} + 1};
}

bool token_holds(std::string_view token, const VersionTriple& installed) {
  struct Operator {
    std::string_view prefix;
    bool (*holds)(const WideTriple& installed, const VersionTriple& bound);
  };
  // The order matters: ">=" and "<=" come before ">" and "<". Otherwise ">=2.0.0" would match ">"
  // with the bound "=2.0.0", which does not parse and would count as holding.
  static constexpr Operator kOperators[] = {
      {"^", [](const WideTriple& i,
               const VersionTriple& v) { return widen(v) <= i && i < caret_upper_bound(v); }},
      {">=", [](const WideTriple& i, const VersionTriple& v) { return i >= widen(v); }},
      {"<=", [](const WideTriple& i, const VersionTriple& v) { return i <= widen(v); }},
      {">", [](const WideTriple& i, const VersionTriple& v) { return i > widen(v); }},
      {"<", [](const WideTriple& i, const VersionTriple& v) { return i < widen(v); }},
      {"=", [](const WideTriple& i, const VersionTriple& v) { return i == widen(v); }},
  };
  const WideTriple wide = widen(installed);
  for (const Operator& op : kOperators) {
    if (!token.starts_with(op.prefix)) continue;
    auto bound = parse_version_triple(token.substr(op.prefix.size()));
    // A bound that does not parse makes the token hold, so an unreadable token never rejects a
    // version.
    return !bound || op.holds(wide, *bound);
  }
  // No operator: the token is an exact version, which must match all three parts; an unparseable
  // token holds.
  auto exact = parse_version_triple(token);
  return !exact || wide == widen(*exact);
}

bool alternative_holds(std::string_view alternative, const VersionTriple& installed) {
  // Every token must hold; for example ">=2.12.0 <4.0.0" holds for 3.5.0 and fails for 4.0.0.
  for (std::string_view token : core::split_white_space(alternative)) {
    if (!token_holds(token, installed)) return false;
  }
  return true;
}

// A string under environment / `key`, as written; "Not specified" otherwise.
std::string environment_constraint(const core::YamlValue& pubspec, std::string_view key) {
  if (const core::YamlValue* environment = lookup_through_tags(pubspec, "environment")) {
    if (const core::YamlValue* value = lookup_through_tags(*environment, key)) {
      if (const std::string* text = value->as_string()) return *text;
    }
  }
  return "Not specified";
}

}  // namespace

std::optional<std::string_view> find_version_word(std::string_view label) {
  for (std::string_view word : core::split_white_space(label)) {
    if (is_version_word(word)) return word;
  }
  return std::nullopt;
}

// "Not specified" is the text environment_constraint gives for a missing key, so a missing
// constraint allows any version. For "^2.0.0 || >=3.0.0" and 3.1.0, the first alternative fails
// and the second holds.
bool sdk_constraint_allows(std::string_view constraint, const VersionTriple& installed) {
  constraint = core::trim(constraint);
  if (constraint.empty() || constraint == "*" || constraint == "any" ||
      constraint == "Not specified") {
    return true;
  }
  while (true) {
    const std::size_t bar = constraint.find("||");
    if (alternative_holds(constraint.substr(0, bar), installed)) return true;
    if (bar == std::string_view::npos) return false;
    constraint.remove_prefix(bar + 2);
  }
}

void check_sdk_requirements(const project::YamlFile& pubspec_file, const core::ToolPaths& tools,
                            IssueList& issues) {
  // Without a parsed pubspec nothing is recorded, not even the info issue.
  if (!pubspec_file.document) return;
  const core::YamlValue* pubspec = &*pubspec_file.document;
  const std::string sdk_constraint = environment_constraint(*pubspec, "sdk");
  const std::string flutter_constraint = environment_constraint(*pubspec, "flutter");

  if (!tools.flutter) {
    issues.push_back(DoctorIssue{
        .id = "flutter_sdk_missing",
        .severity = Severity::Error,
        .category = "SDK",
        .title = "Flutter SDK not detected",
        .message =
            "Project Doctor could not locate the Flutter SDK required to analyze this project.",
        .evidence = {"Flutter executable was not found in the detected development environment."},
        .recommendation = "Configure a valid Flutter SDK and run Doctor again.",
    });
    return;
  }
  auto flutter_output = core::run_tool_output(*tools.flutter, {"--version"});
  // When the version command fails, the method returns with no issues added.
  if (!flutter_output) return;

  const std::string flutter_label = project::flutter_version_label(*flutter_output);
  // With no version word in the label, or one that does not parse, the Flutter constraint is not
  // checked.
  if (auto word = find_version_word(flutter_label)) {
    auto version = parse_version_triple(*word);
    if (version && !sdk_constraint_allows(flutter_constraint, *version)) {
      const std::string_view required = core::trim(flutter_constraint);
      issues.push_back(DoctorIssue{
          .id = "flutter_sdk_incompatible",
          .severity = Severity::Error,
          .category = "SDK",
          .title = "Flutter SDK does not satisfy project requirements",
          .message = fmt::format("The installed Flutter SDK {} does not satisfy the project's "
                                 "declared Flutter SDK constraint {}.",
                                 *word, required),
          .evidence = {fmt::format("Installed Flutter SDK: {}", *word),
                       fmt::format("Required Flutter SDK: {}", required)},
          .recommendation = "Use a Flutter SDK version compatible with the project's declared "
                            "Flutter SDK constraint before changing dependencies.",
      });
    }
  }
  const std::string channel = project::flutter_channel_label(*flutter_output);

  // The label is the trimmed first line of `dart --version`, or "Unknown" when Dart is missing,
  // fails or prints nothing. "Unknown" holds no version word, so the Dart constraint check is then
  // skipped.
  std::string dart_label = "Unknown";
  if (tools.dart) {
    if (auto dart_output = core::run_tool_output(*tools.dart, {"--version"})) {
      const std::string_view line = core::trim(core::first_line(*dart_output));
      if (!line.empty()) dart_label = std::string(line);
    }
  }
  if (auto word = find_version_word(dart_label)) {
    auto version = parse_version_triple(*word);
    if (version && !sdk_constraint_allows(sdk_constraint, *version)) {
      const std::string_view required = core::trim(sdk_constraint);
      issues.push_back(DoctorIssue{
          .id = "dart_sdk_incompatible",
          .severity = Severity::Error,
          .category = "SDK",
          .title = "Dart SDK does not satisfy project requirements",
          .message = fmt::format("The installed Dart SDK {} does not satisfy the project's "
                                 "declared SDK constraint {}.",
                                 *word, required),
          .evidence = {fmt::format("Installed Dart SDK: {}", *word),
                       fmt::format("Required Dart SDK: {}", required)},
          .recommendation = "Use a Dart/Flutter SDK version compatible with the project's "
                            "declared SDK constraint before changing dependencies.",
      });
    }
  }

  issues.push_back(DoctorIssue{
      .id = "sdk_environment",
      .severity = Severity::Info,
      .category = "SDK",
      .title = "Flutter SDK environment detected",
      .message = "Project Doctor detected the project's SDK requirements and installed "
                 "Flutter/Dart versions.",
      .evidence = {fmt::format("Flutter SDK: {}", flutter_label),
                   fmt::format("Flutter channel: {}", channel),
                   fmt::format("Dart SDK: {}", dart_label),
                   fmt::format("Project Dart constraint: {}", sdk_constraint),
                   fmt::format("Project Flutter constraint: {}", flutter_constraint)},
      .recommendation = "Use these SDK versions and project constraints when evaluating "
                        "dependency compatibility.",
  });
}

}  // namespace halbor::doctor
