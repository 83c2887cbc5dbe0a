/*
 * Rewrites one dependency line of pubspec.yaml so that it names a new version.
 * update_dependency_version checks its inputs, reads the file and locates the line through
 * project::find_dependency_line. It then splits the line into indentation, value and trailing
 * comment and rebuilds the value: an empty or "any" value becomes the bare version, and any other
 * value keeps its operator and quotes unless it holds several conditions. The file is reassembled
 * from the untouched bytes around that line and saved with a single write.
 */
#include "doctor/dependency_update.h"

#include <fmt/format.h>

#include "core/text.h"
#include "platform/file_io.h"
#include "project/project_file.h"
#include "project/pubspec_sections.h"

namespace halbor::doctor {
namespace {

using core::trim;

// Examples: "^1.2.0" gives "^", ">=1.0.0" gives ">=", ">1.0" gives ">", and "1.2.0" gives an empty
// operator, so the new version is then written bare.
std::string_view version_operator(std::string_view value) {
  if (value.starts_with('^')) return "^";
  if (value.size() > 1 && (value.starts_with(">=") || value.starts_with("<="))) {
    return value.substr(0, 2);
  }
  if (!value.empty() && (value.front() == '<' || value.front() == '>' || value.front() == '=')) {
    return value.substr(0, 1);
  }
  return {};
}

// A range (">=1.0.0 <2.0.0") or alternatives ("^1.0.0 || ^2.0.0"): one operator carried over
// to the new version would drop the other bounds.
bool has_several_conditions(std::string_view constraint) {
  // Example: "^1.0.0 || ^2.0.0" matches the "||" test and ">=1.0.0 <2.0.0" splits into two words,
  // while "^1.2.0" is a single word and keeps its operator.
  return constraint.find("||") != std::string_view::npos ||
         core::split_white_space(trim(constraint)).size() > 1;
}

// A value written in quotes keeps them: the operator is read inside.
bool is_quoted(std::string_view value) {
  // Both ends must hold the same quote character: "'1.0'" counts as quoted, "'1.0\"" does not.
  return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
         value.back() == value.front();
}

}  // namespace

std::optional<std::size_t> strip_yaml_comment(std::string_view value) {
  // A hash with no space before it, as in "^1.0#x", is not taken as the start of a comment.
  const std::size_t at = value.find(" #");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::expected<std::string, std::string> update_dependency_version(
    const std::filesystem::path& project, std::string_view package_text,
    std::string_view version_text) {
  const std::filesystem::path pubspec_path = project / "pubspec.yaml";
  if (!project::names_regular_file(pubspec_path))
    return std::unexpected("pubspec.yaml was not found.");
  const std::string_view package = trim(package_text);
  const std::string_view version = trim(version_text);
  if (package.empty()) return std::unexpected("Dependency package name cannot be empty.");
  if (version.empty()) return std::unexpected("Dependency version cannot be empty.");
  // Only the text before the first dot is checked for digits: "2.0.0" and "2" pass, while "v2.0"
  // and "^2.0" are refused, so the version must be given without an operator.
  for (char c : version.substr(0, version.find('.'))) {
    if (c < '0' || c > '9') {
      return std::unexpected(fmt::format("Invalid dependency version '{}'.", version));
    }
  }
  auto read = project::read_text_file(pubspec_path);
  if (!read) {
    return std::unexpected(fmt::format("Failed to read pubspec.yaml: {}", read.error().text));
  }
  const std::string& text = *read;

  const auto found = project::find_dependency_line(text, package);
  if (!found) {
    return std::unexpected(fmt::format(
        "Dependency '{}' was not found in a supported dependency section of pubspec.yaml.",
        package));
  }

  const std::string_view line = *found;
  // `line` is a view into `text`, so its offset in the file is a pointer difference; the rebuild
  // below splices the new line in at that offset.
  const std::size_t line_start = static_cast<std::size_t>(line.data() - text.data());
  // The prefix is the line's indentation, that is, whatever trim removes from the start.
  const std::string_view prefix = line.substr(0, trim(line).data() - line.data());
  // The value is everything after the first colon, trimmed. Inline source forms beginning with
  // git:, path: or sdk: are refused.
  const std::string_view value_part = trim(line.substr(line.find(':') + 1));
  if (value_part.starts_with("git:") || value_part.starts_with("path:") ||
      value_part.starts_with("sdk:")) {
    return std::unexpected(
        fmt::format("Dependency '{}' is not a normal version dependency.", package));
  }
  std::string_view value = value_part;
  std::string_view comment;
  // Example: "^1.0.0 # pinned" gives the value "^1.0.0" and the comment " # pinned", which is
  // written back unchanged.
  if (auto at = strip_yaml_comment(value_part)) {
    value = trim(value_part.substr(0, *at));
    comment = value_part.substr(*at);
  }

  std::string old_value;
  std::string new_value;
  // A line with no value reports its old constraint as "any" and is given the bare version.
  if (value.empty()) {
    old_value = "any";
    new_value = version;
  } else if (core::equals_ignoring_ascii_case(value, "any")) {
    old_value = value;
    new_value = version;
  } else {
    old_value = value;
    const bool quoted = is_quoted(value);
    const std::string_view inner = quoted ? value.substr(1, value.size() - 2) : value;
    // Example: the value "'^1.2.0'" with version "1.3.0" has inner "^1.2.0" and operator "^",
    // giving "'^1.3.0'". The value ">=1.0.0 <2.0.0" gets no operator and becomes "1.3.0".
    const std::string_view op = has_several_conditions(inner) ? "" : version_operator(inner);
    new_value = quoted ? fmt::format("{0}{1}{2}{0}", value.front(), op, version)
                       : fmt::format("{}{}", op, version);
    // An unchanged value means nothing needs writing, so success text is returned without saving.
    if (new_value == value) return fmt::format("{} is already set to {}.", package, value);
  }

  // The bytes before and after the line, its line end included, are copied as they are. The line
  // itself is rebuilt using the trimmed package argument, not the name as it was written in the
  // file.
  std::string updated = text.substr(0, line_start);
  updated += fmt::format("{}{}: {}{}", prefix, package, new_value, comment);
  updated += std::string_view(text).substr(line_start + line.size());
  if (auto saved = platform::save_file(pubspec_path, updated); !saved) {
    return std::unexpected(fmt::format("Failed to update pubspec.yaml: {}", saved.error().text()));
  }
  // The old value is reported as written, quotes included, while the version is reported bare.
  return fmt::format("Updated {} from {} to {} in pubspec.yaml.", package, old_value, version);
}

}  // namespace halbor::doctor
