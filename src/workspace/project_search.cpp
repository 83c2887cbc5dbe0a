#include "workspace/project_search.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "core/project_path.h"
#include "core/text.h"
#include "workspace/file_walk.h"

namespace halbor::workspace {
namespace {

// Lines are searched one by one, each as a text of its own. Most lines hold no match, so
// where it gives the same answer the whole text is searched first and only the lines where
// that search finds something are searched alone. That holds when every match within a
// line alone is also a match of the whole-text search at the same place: true for literal
// text and for patterns built from characters, classes, groups, alternation, greedy or lazy
// repetition, backreferences, positive lookaround, "^" (with line-feed anchoring) and the
// word boundaries (a line end is a non-word character either way). It fails for what looks
// past a line's end and may fail there, such as negative lookaround, atomic and possessive
// forms and the absolute anchors; "$" holds only where no line ends with a carriage return.
enum class LineScan { EachLine, WholeText, WholeTextWithoutCarriageReturns };

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Conservative: anything not known to be safe searches each line.
LineScan classify_pattern(std::string_view pattern) {
  bool dollar = false;
  const auto at = [&](std::size_t i) { return i < pattern.size() ? pattern[i] : '\0'; };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const char next = at(i + 1);
    if (c == '\\') {
      if (std::strchr("zZAGK", next) != nullptr && next != '\0') return LineScan::EachLine;
      if (next == 'g' && (at(i + 2) == '<' || at(i + 2) == '\'')) return LineScan::EachLine;
      ++i;  // the escaped character is literal
      continue;
    }
    if (c == '$') dollar = true;
    if ((c == '*' || c == '+' || c == '?' || c == '}') && next == '+') return LineScan::EachLine;
    if (c == '(' && next == '*') return LineScan::EachLine;
    if (c != '(' || next != '?') continue;
    const char kind = at(i + 2);
    if (kind == ':' || kind == '=' || kind == '\'' || kind == '#') continue;
    if (kind == '<' && (at(i + 3) == '=' || is_name_start(at(i + 3)))) continue;
    if (kind == 'P' && (at(i + 3) == '<' || at(i + 3) == '=')) continue;
    // Option settings such as (?i) or (?s-x:...); "m" and "^" change what "^" means.
    std::size_t j = i + 2;
    while (j < pattern.size() && std::strchr("insxJU-", pattern[j]) != nullptr) ++j;
    if (j > i + 2 && (at(j) == ')' || at(j) == ':')) continue;
    return LineScan::EachLine;
  }
  return dollar ? LineScan::WholeTextWithoutCarriageReturns : LineScan::WholeText;
}

// The scratch space of one worker. Where the whole-text search needs more than a plain
// find, the lines are searched one by one instead.
struct Matcher {
  core::RegexScanner line;
  std::optional<core::RegexScanner> whole;
  Matcher(const core::Regex& line_regex, const std::optional<core::Regex>& whole_regex)
      : line(line_regex) {
    if (whole_regex) whole.emplace(*whole_regex, core::RegexScanner::Effort::CheapOnly);
  }
};

std::string_view line_without_end(std::string_view text, std::size_t start, std::size_t end) {
  std::string_view line = text.substr(start, end - start);
  if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Counts the matches in one line and records the line when there are some.
std::expected<void, std::string> count_line(core::RegexScanner& scanner, std::string_view line,
                                            std::uint64_t line_number,
                                            std::vector<LineMatch>& hits) {
  auto count = scanner.count(line);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count > 0) hits.push_back(LineMatch{line_number, core::trim(line), *count});
  return {};
}

std::expected<void, std::string> search_each_line(core::RegexScanner& scanner,
                                                  std::string_view text,
                                                  std::vector<LineMatch>& hits) {
  std::uint64_t line_number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const auto* feed =
        static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start));
    const std::size_t end =
        feed != nullptr ? static_cast<std::size_t>(feed - text.data()) : text.size();
    if (auto counted = count_line(scanner, line_without_end(text, start, end), ++line_number, hits);
        !counted) {
      return counted;
    }
    start = end + 1;
  }
  return {};
}

// Searches the whole text and then each line where it found something (see LineScan).
// Gives false when the whole-text search gave up, which says nothing about the lines.
std::expected<bool, std::string> search_hit_lines(Matcher& matcher, std::string_view text,
                                                  std::vector<LineMatch>& hits) {
  std::uint64_t line_number = 1;  // of the line that begins at `numbered`
  std::size_t numbered = 0;
  for (std::size_t position = 0; position < text.size();) {
    auto found = matcher.whole->find(text, position);
    if (!found) return false;
    if (!*found) break;
    const std::size_t match = matcher.whole->group(0).first;
    const void* feed_before = ::memrchr(text.data() + position, '\n', match - position);
    const std::size_t start =
        feed_before != nullptr
            ? static_cast<std::size_t>(static_cast<const char*>(feed_before) - text.data()) + 1
            : position;
    if (start >= text.size()) break;
    line_number += static_cast<std::uint64_t>(
        std::count(text.begin() + static_cast<std::ptrdiff_t>(numbered),
                   text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
    numbered = start;
    const auto* feed =
        static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start));
    const std::size_t end =
        feed != nullptr ? static_cast<std::size_t>(feed - text.data()) : text.size();
    if (auto counted =
            count_line(matcher.line, line_without_end(text, start, end), line_number, hits);
        !counted) {
      return std::unexpected(std::move(counted.error()));
    }
    position = end + 1;
  }
  return true;
}

std::expected<void, std::string> search_text(Matcher& matcher, LineScan scan, std::string_view text,
                                             std::vector<LineMatch>& hits) {
  const bool whole_text =
      matcher.whole &&
      (scan == LineScan::WholeText || (scan == LineScan::WholeTextWithoutCarriageReturns &&
                                       std::memchr(text.data(), '\r', text.size()) == nullptr));
  if (whole_text) {
    auto searched = search_hit_lines(matcher, text, hits);
    if (!searched) return std::unexpected(std::move(searched.error()));
    if (*searched) return {};
    hits.clear();
  }
  return search_each_line(matcher.line, text, hits);
}

}  // namespace

std::string search_pattern_text(std::string_view query, bool whole_word, bool regex) {
  std::string pattern = regex ? std::string(query) : core::regex_escape(query);
  if (whole_word) pattern = "\\b(?:" + pattern + ")\\b";
  return pattern;
}

std::expected<core::Regex, core::CommandError> build_search_regex(std::string_view query,
                                                                  bool case_sensitive,
                                                                  bool whole_word, bool regex) {
  auto compiled = core::Regex::compile(search_pattern_text(query, whole_word, regex),
                                       {.case_insensitive = !case_sensitive});
  if (!compiled) return core::command_error("Invalid search expression: " + compiled.error());
  return *std::move(compiled);
}

std::string search_expression_failure(std::string_view file_path, std::string_view cause) {
  return fmt::format("Search expression failed on {}: {}", file_path, cause);
}

std::expected<std::string, core::CommandError> run_project_search(
    std::string_view project_path, std::string_view query, bool case_sensitive, bool whole_word,
    bool regex, std::string_view files_to_include, std::string_view files_to_exclude) {
  auto root = core::resolve_project_path(project_path);
  if (!root) return std::unexpected(std::move(root.error()));
  if (query.empty()) return std::string("[]");
  auto line_regex = build_search_regex(query, case_sensitive, whole_word, regex);
  if (!line_regex) return std::unexpected(std::move(line_regex.error()));

  LineScan scan = LineScan::WholeText;
  std::optional<core::Regex> whole_regex;
  if (!regex) {
    whole_regex = *line_regex;  // a literal has no anchors that lines could change
  } else if (scan = classify_pattern(query); scan != LineScan::EachLine) {
    if (auto compiled =
            core::Regex::compile(search_pattern_text(query, whole_word, regex),
                                 {.case_insensitive = !case_sensitive, .multiline = true})) {
      whole_regex = *std::move(compiled);
    }
  }

  std::vector<std::filesystem::path> candidates;
  if (auto walked = collect_project_files(*root, candidates); !walked) {
    return std::unexpected(std::move(walked.error()));
  }
  const PathFilters filters(files_to_include, files_to_exclude);
  std::vector<std::unique_ptr<Matcher>> matchers;
  for (std::size_t i = 0; i < selection_workers(candidates.size()); ++i) {
    matchers.push_back(std::make_unique<Matcher>(*line_regex, whole_regex));
  }
  // Each file's part of the answer, written by the worker that searched it.
  std::vector<std::string> parts(candidates.size());
  std::vector<std::vector<LineMatch>> lines(matchers.size());
  auto selected = for_each_selected_file(
      *root, candidates, filters,
      [&](std::size_t worker, SelectedFile& file) -> std::expected<void, core::CommandError> {
        std::vector<LineMatch>& hits = lines[worker];
        hits.clear();
        if (auto searched = search_text(*matchers[worker], scan, file.text, hits); !searched) {
          return core::command_error(
              search_expression_failure(core::path_text(*file.path), searched.error()));
        }
        if (!hits.empty()) {
          parts[file.index].push_back('[');
          append_search_matches(parts[file.index], core::path_text(*file.path), file.relative_path,
                                hits);
        }
        return {};
      });
  if (!selected) return std::unexpected(std::move(selected.error()));

  std::size_t size = 2;
  for (const std::string& part : parts) size += part.size();
  std::string answer;
  answer.reserve(size);
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    answer.push_back(answer.empty() ? '[' : ',');
    answer.append(std::string_view(part).substr(1));
  }
  if (answer.empty()) answer.push_back('[');
  answer.push_back(']');
  return answer;
}

void append_search_matches(std::string& out, std::string_view file_path,
                           std::string_view relative_path, const std::vector<LineMatch>& lines) {
  std::string prefix = "{\"file_path\":";
  core::append_json_string(prefix, file_path);
  prefix.append(",\"relative_path\":");
  core::append_json_string(prefix, relative_path);
  prefix.append(",\"line_number\":");
  char number[24];
  for (const LineMatch& line : lines) {
    if (!out.empty() && out.back() != '[') out.push_back(',');
    out.append(prefix);
    out.append(number, std::to_chars(number, number + sizeof number, line.line_number).ptr);
    out.append(",\"line_text\":");
    core::append_json_string(out, line.line_text);
    out.append(",\"match_count\":");
    out.append(number, std::to_chars(number, number + sizeof number, line.match_count).ptr);
    out.push_back('}');
  }
}

}  // namespace halbor::workspace
