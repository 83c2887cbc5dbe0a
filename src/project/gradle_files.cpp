/*
 * Removes comments from Gradle scripts and properties files, and reads the scripts that detection
 * and the doctor look at. literal_end and template_end call each other to skip string literals and
 * `${}` templates whole. Their nesting count bounds how deep templates are followed.
 * strip_gradle_comments copies literals untouched and drops comments, keeping their line ends.
 * Every reader goes through read_text_file and turns any failure into empty text.
 */
#include "project/gradle_files.h"

#include <array>

#include "core/text.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "project/project_file.h"

namespace halbor::project {
namespace {

using std::filesystem::path;

// Templates nest no deeper than scripts write them; deeper ones are read as plain text.
constexpr int kMaxTemplateNesting = 8;

// Declared ahead because template_end and literal_end call each other.
std::size_t literal_end(std::string_view script, std::size_t at, int nesting = 0);

// The position after the `}` that closes a template opened just before `i` ("${"); the
// template's own literals are skipped whole, so "${uri("https://x")}" stays one string.
std::size_t template_end(std::string_view script, std::size_t i, int nesting) {
  // Braces inside the template are counted. In `${xs.map { it }}`, the inner `{` raises the depth
  // to 2, its `}` lowers it to 1, and the last `}` ends the template.
  int depth = 1;
  while (i < script.size() && script[i] != '\n') {
    const char c = script[i];
    if (c == '"' || c == '\'') {
      i = literal_end(script, i, nesting + 1);
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) return i + 1;
    ++i;
  }
  // Reaching a line end or the end of the script without a closing brace, the template stops
  // there.
  return i;
}

// The position after a string literal that starts at `at` (its opening quote or tripled
// quote). A single-quoted literal ends at the end of its line at the latest, so one stray
// quote cannot swallow the rest of the script.
std::size_t literal_end(std::string_view script, std::size_t at, int nesting) {
  const char quote = script[at];
  // Tripled quotes are tested first because `"""` also begins with a single quote. A tripled
  // literal may span lines, and an unclosed one runs to the end of the script.
  const std::string_view triple = quote == '"' ? std::string_view("\"\"\"") : "'''";
  if (script.substr(at).starts_with(triple)) {
    const std::size_t close = script.find(triple, at + 3);
    return close == std::string_view::npos ? script.size() : close + 3;
  }
  std::size_t i = at + 1;
  while (i < script.size() && script[i] != quote && script[i] != '\n') {
    // A backslash skips the next character, so `\"` does not close the literal. A backslash before
    // a line end skips nothing, so the literal still ends at that line.
    if (script[i] == '\\' && i + 1 < script.size() && script[i + 1] != '\n') {
      i += 2;
    } else if (quote == '"' && nesting < kMaxTemplateNesting &&
               script.substr(i).starts_with("${")) {
      i = template_end(script, i + 2, nesting);
    } else {
      ++i;
    }
  }
  // Past the closing quote when there is one. Otherwise at the line end, which the caller then
  // copies as ordinary text.
  return i < script.size() && script[i] == quote ? i + 1 : i;
}

}  // namespace

std::optional<std::string> gradle_version_value(std::string_view value) {
  // An empty value or one longer than kMaxGradleValueLength gives no value.
  if (value.empty() || value.size() > kMaxGradleValueLength) return std::nullopt;
  return std::string(value);
}

std::string strip_gradle_comments(std::string_view script) {
  std::string out;
  out.reserve(script.size());
  std::size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = literal_end(script, i);
      out.append(script.substr(i, end - i));
      i = end;
    } else if (script.substr(i).starts_with("//")) {
      const std::size_t end = script.find('\n', i);
      // Stops on the '\n' itself, so the line end is copied on the next pass.
      i = end == std::string_view::npos ? script.size() : end;
    } else if (script.substr(i).starts_with("/*")) {
      const std::size_t close = script.find("*/", i + 2);
      // An unclosed block comment runs to the end of the script.
      const std::size_t end = close == std::string_view::npos ? script.size() : close + 2;
      const std::string_view comment = script.substr(i, end - i);
      bool had_line_end = false;
      for (char d : comment) {
        if (d == '\n') {
          out += '\n';
          had_line_end = true;
        }
      }
      if (!had_line_end) out += ' ';
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string strip_properties_comments(std::string_view properties) {
  std::string out;
  out.reserve(properties.size());
  std::size_t start = 0;
  while (start < properties.size()) {
    std::size_t end = properties.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = properties.size();
    const std::string_view line = properties.substr(start, end - start);
    const std::string_view content = core::trim(line);
    // Lines are trimmed before the test, so an indented `#` line is a comment too. The '\r' of an
    // emptied CRLF line is kept, so its line end matches the others.
    if (!content.starts_with('#') && !content.starts_with('!')) {
      out.append(line);
    } else if (line.ends_with('\r')) {
      out += '\r';
    }
    // A '\n' goes after each line but the last piece, so a trailing line end stays exactly as
    // given.
    if (!last) out += '\n';
    start = end + 1;
  }
  return out;
}

std::string read_gradle_script(const path& file) {
  auto text = read_text_file(file);
  return text ? strip_gradle_comments(*text) : std::string();
}

std::string read_gradle_properties(const path& file) {
  auto text = read_text_file(file);
  return text ? strip_properties_comments(*text) : std::string();
}

std::string read_detection_build_text(const path& android_folder) {
  // In the order in which their values win: the app module before the root project.
  constexpr std::array<const char*, 4> kBuildScripts = {"app/build.gradle", "app/build.gradle.kts",
                                                        "build.gradle", "build.gradle.kts"};
  std::string text;
  bool first = true;
  // `first` tracks whether any text has been added yet, not the loop index, because unreadable
  // scripts are skipped. With only build.gradle present, the text has no leading '\n'.
  for (const char* script : kBuildScripts) {
    auto content = read_text_file(platform::path_below(android_folder, script));
    if (!content) continue;
    if (!first) text += '\n';
    text += strip_gradle_comments(*content);
    first = false;
  }
  return text;
}

AndroidGradleFiles read_android_gradle_files(const path& project) {
  // platform::exists alone picks the candidate. The lambda records the chosen relative name in
  // `file` and returns the stripped text.
  const auto first_existing = [&](std::string_view groovy, std::string& file) {
    for (const std::string& candidate : {std::string(groovy), std::string(groovy) + ".kts"}) {
      const path script = platform::path_below(project, candidate);
      if (platform::exists(script)) {
        file = candidate;
        return read_gradle_script(script);
      }
    }
    return std::string();
  };
  AndroidGradleFiles files;
  files.app_script = first_existing("android/app/build.gradle", files.app_file);
  files.root_script = first_existing("android/build.gradle", files.root_file);
  files.settings_script = first_existing("android/settings.gradle", files.settings_file);
  // The wrapper properties have a single candidate and no recorded name; they are empty when
  // missing.
  files.wrapper_properties = read_gradle_properties(project / "android" / "gradle" / "wrapper" /
                                                    "gradle-wrapper.properties");
  return files;
}

}  // namespace halbor::project
