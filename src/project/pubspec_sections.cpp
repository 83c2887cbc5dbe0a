#include "project/pubspec_sections.h"

#include <algorithm>
#include <initializer_list>

#include "core/text.h"

namespace halbor::project {
namespace {

enum class HeaderMatch { Trimmed, Exact };

struct SectionLine {
  std::string_view line;     // without its line end
  std::string_view trimmed;  // white space removed at both ends
  std::string_view rest;     // leading white space removed
};

// Characters, not bytes: an indent of two no-break spaces counts two, a tab one.
std::size_t indent_width(std::string_view indent) {
  return static_cast<std::size_t>(std::ranges::count_if(
      indent, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Calls `visit` for every line indented deeper than the header of the section it stands in,
// until `visit` answers true. Blank and comment lines neither start nor end a section.
template <class Visit>
void walk_sections(std::string_view text, std::initializer_list<std::string_view> headers,
                   HeaderMatch match, Visit visit) {
  bool inside = false;
  std::size_t header_indent = 0;
  for (std::string_view line : core::split_lines(text)) {
    const std::string_view trimmed = core::trim(line);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    const std::size_t leading = static_cast<std::size_t>(trimmed.data() - line.data());
    const std::string_view rest = line.substr(leading);
    const std::size_t indent = indent_width(line.substr(0, leading));
    const std::string_view header = match == HeaderMatch::Trimmed ? trimmed : rest;
    if (std::ranges::find(headers, header) != headers.end()) {
      inside = true;
      header_indent = indent;
      continue;
    }
    if (!inside) continue;
    if (indent <= header_indent) {
      inside = false;
      continue;
    }
    if (visit(SectionLine{line, trimmed, rest})) return;
  }
}

std::string_view key_of(std::string_view trimmed) {
  return core::trim(trimmed.substr(0, trimmed.find(':')));
}

}  // namespace

DependencyNames read_direct_dependencies(std::string_view pubspec_text) {
  DependencyNames direct;
  walk_sections(pubspec_text, {"dependencies:", "dev_dependencies:"}, HeaderMatch::Trimmed,
                [&](const SectionLine& entry) {
                  const std::string_view name = key_of(entry.trimmed);
                  if (!name.empty() && !name.starts_with('-')) direct.emplace(name);
                  return false;
                });
  return direct;
}

bool is_direct_dependency(std::string_view pubspec_text, std::string_view package) {
  bool found = false;
  walk_sections(pubspec_text, {"dependencies:"}, HeaderMatch::Trimmed,
                [&](const SectionLine& entry) { return found = key_of(entry.trimmed) == package; });
  return found;
}

std::optional<std::string_view> find_dependency_line(std::string_view pubspec_text,
                                                     std::string_view package) {
  std::optional<std::string_view> found;
  walk_sections(
      pubspec_text, {"dependencies:", "dev_dependencies:", "dependency_overrides:"},
      HeaderMatch::Exact, [&](const SectionLine& entry) {
        const std::size_t colon = entry.rest.find(':');
        if (colon == std::string_view::npos || core::trim(entry.rest.substr(0, colon)) != package) {
          return false;
        }
        found = entry.line;
        return true;
      });
  return found;
}

}  // namespace halbor::project
