#include "doctor/dependency_update.h"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/text.h"
#include "platform/file_io.h"
#include "project/project_file.h"

namespace halbor::doctor {
namespace {

using core::trim;

// One line of the text: its content without the line end, as offsets into the text.
struct Line {
  std::size_t start;
  std::size_t length;
};

std::vector<Line> split_into_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({start, text.size() - start});
      break;
    }
    std::size_t length = end - start;
    if (length > 0 && text[end - 1] == '\r') --length;
    lines.push_back({start, length});
    start = end + 1;
  }
  return lines;
}

// The leading white space of a line that is not blank.
std::string_view indentation_prefix(std::string_view line) {
  const std::string_view trimmed = trim(line);
  if (trimmed.empty()) return line;
  return line.substr(0, static_cast<std::size_t>(trimmed.data() - line.data()));
}

// Indentation in characters: each white-space character counts one, a tab too.
std::size_t indentation_width(std::string_view prefix) {
  std::size_t count = 0;
  for (char c : prefix) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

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
  return constraint.find("||") != std::string_view::npos ||
         core::split_white_space(trim(constraint)).size() > 1;
}

// A value written in quotes keeps them: the operator is read inside.
bool is_quoted(std::string_view value) {
  return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
         value.back() == value.front();
}

}  // namespace

std::optional<std::size_t> strip_yaml_comment(std::string_view value) {
  const std::size_t at = value.find(" #");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

bool is_direct_dependency(std::string_view pubspec, std::string_view package) {
  bool inside = false;
  std::size_t section_indent = 0;
  for (const Line& line : split_into_lines(pubspec)) {
    const std::string_view text = pubspec.substr(line.start, line.length);
    const std::string_view trimmed = trim(text);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    const std::size_t indent = indentation_width(indentation_prefix(text));
    if (trimmed == "dependencies:") {
      inside = true;
      section_indent = indent;
      continue;
    }
    if (!inside) continue;
    if (indent <= section_indent) {
      inside = false;
      continue;
    }
    if (trim(trimmed.substr(0, trimmed.find(':'))) == package) return true;
  }
  return false;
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

  std::optional<Line> found;
  bool inside = false;
  std::size_t section_indent = 0;
  for (const Line& line : split_into_lines(text)) {
    const std::string_view content = std::string_view(text).substr(line.start, line.length);
    const std::string_view prefix = indentation_prefix(content);
    const std::string_view rest = content.substr(prefix.size());
    if (rest.empty() || rest.starts_with('#')) continue;
    const std::size_t indent = indentation_width(prefix);
    if (rest == "dependencies:" || rest == "dev_dependencies:" || rest == "dependency_overrides:") {
      inside = true;
      section_indent = indent;
      continue;
    }
    if (!inside) continue;
    if (indent <= section_indent) {
      inside = false;
      continue;
    }
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos || trim(rest.substr(0, colon)) != package) continue;
    found = line;
    break;
  }
  if (!found) {
    return std::unexpected(fmt::format(
        "Dependency '{}' was not found in a supported dependency section of pubspec.yaml.",
        package));
  }

  const std::string_view line = std::string_view(text).substr(found->start, found->length);
  const std::string_view prefix = indentation_prefix(line);
  const std::string_view value_part = trim(line.substr(line.find(':') + 1));
  if (value_part.starts_with("git:") || value_part.starts_with("path:") ||
      value_part.starts_with("sdk:")) {
    return std::unexpected(
        fmt::format("Dependency '{}' is not a normal version dependency.", package));
  }
  std::string_view value = value_part;
  std::string_view comment;
  if (auto at = strip_yaml_comment(value_part)) {
    value = trim(value_part.substr(0, *at));
    comment = value_part.substr(*at);
  }

  std::string old_value;
  std::string new_value;
  if (value.empty()) {
    old_value = "any";
    new_value = version;
  } else if (equals_ignoring_ascii_case(value, "any")) {
    old_value = value;
    new_value = version;
  } else {
    old_value = value;
    const bool quoted = is_quoted(value);
    const std::string_view inner = quoted ? value.substr(1, value.size() - 2) : value;
    const std::string_view op = has_several_conditions(inner) ? "" : version_operator(inner);
    new_value = quoted ? fmt::format("{0}{1}{2}{0}", value.front(), op, version)
                       : fmt::format("{}{}", op, version);
    if (new_value == value) return fmt::format("{} is already set to {}.", package, value);
  }

  std::string updated = text.substr(0, found->start);
  updated += fmt::format("{}{}: {}{}", prefix, package, new_value, comment);
  updated += std::string_view(text).substr(found->start + found->length);
  if (auto saved = platform::save_file(pubspec_path, updated); !saved) {
    return std::unexpected(fmt::format("Failed to update pubspec.yaml: {}", saved.error().text()));
  }
  return fmt::format("Updated {} from {} to {} in pubspec.yaml.", package, old_value, version);
}

}  // namespace halbor::doctor
