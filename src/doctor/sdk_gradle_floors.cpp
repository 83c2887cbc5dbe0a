/*
 * Finds the lowest AGP, Gradle, Kotlin plugin and Java versions that the installed Flutter SDK's
 * Gradle plugin accepts, by reading one of three files under the SDK's gradle source folder. The
 * JSON resource is read as objects whose "error" string is the floor. The Kotlin sources are
 * scanned as text for `errorXxxVersion` declarations whose value is a Version(...) or
 * AndroidPluginVersion(...) call or a JavaVersion constant. Each floor keeps the SDK's text next
 * to its parsed triple, and a floor whose text does not parse is absent.
 */
#include "doctor/sdk_gradle_floors.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/json.h"
#include "core/text.h"
#include "platform/path_text.h"
#include "project/project_file.h"

namespace halbor::doctor {
namespace {

constexpr std::string_view kGradleFolder = "packages/flutter_tools/gradle/src/main";

// The text is kept only when parse_version_triple accepts it; otherwise the floor is absent.
std::optional<GradleFloor> floor_of(std::string text) {
  auto version = parse_version_triple(text);
  if (!version) return std::nullopt;
  return GradleFloor{std::move(text), *version};
}

// The key's value must be an object holding a string "error"; that string is trimmed before
// parsing.
std::optional<GradleFloor> json_floor(const core::Json& document, const char* key) {
  const auto entry = document.find(key);
  if (entry == document.end() || !entry->is_object()) return std::nullopt;
  const auto error = entry->find("error");
  if (error == entry->end() || !error->is_string()) return std::nullopt;
  return floor_of(std::string(core::trim(error->get_ref<const std::string&>())));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text after `name`, its type and its "=", up to the end of that line.
std::optional<std::string_view> declaration_value(std::string_view source, std::string_view name) {
  // Tries each occurrence of `name` in turn. For `val errorAGPVersion: Version = Version(7, 0,
  // 0)`, the value is "Version(7, 0, 0)": the text after the first '=' on that line, trimmed. An
  // occurrence with no '=' later on its line is passed over.
  for (std::size_t at = source.find(name); at != std::string_view::npos;
       at = source.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    // `errorAGPVersion` must not match inside a longer name.
    if (end < source.size() &&
        (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_')) {
      continue;
    }
    std::string_view rest = source.substr(end);
    rest = rest.substr(0, rest.find('\n'));
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos) continue;
    return core::trim(rest.substr(equals + 1));
  }
  return std::nullopt;
}

// "Version(7, 0, 2)" or "AndroidPluginVersion(8,11,1)": the three numbers joined by dots.
std::optional<GradleFloor> constructor_floor(std::string_view value) {
  // Uses the first '(' and the first ')'. Each comma-separated argument must be nonempty and all
  // digits, and there must be exactly three. So "Version(8,11,1)" gives "8.11.1", while
  // "Version(7, 0)" or a trailing comma makes the floor absent.
  const std::size_t open = value.find('(');
  const std::size_t close = value.find(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  const std::string_view callee = core::trim(value.substr(0, open));
  if (callee != "Version" && callee != "AndroidPluginVersion") return std::nullopt;
  std::string text;
  std::size_t parts = 0;
  std::string_view arguments = value.substr(open + 1, close - open - 1);
  while (true) {
    const std::size_t comma = arguments.find(',');
    const std::string_view part = core::trim(arguments.substr(0, comma));
    if (part.empty() || !std::ranges::all_of(part, is_digit)) return std::nullopt;
    if (parts++ > 0) text += '.';
    text += part;
    if (comma == std::string_view::npos) break;
    arguments.remove_prefix(comma + 1);
  }
  if (parts != 3) return std::nullopt;
  return floor_of(std::move(text));
}

// A Java version as "17" or "1.8"; one part compares as 17.0.0.
std::optional<GradleFloor> java_floor_of(std::string text) {
  // Text must start and end with a digit, so "" or "17." is rejected. "17" is parsed as "17.0" but
  // kept as "17"; "1.8" is parsed as written.
  if (text.empty() || !is_digit(text.front()) || !is_digit(text.back())) return std::nullopt;
  auto version = parse_version_triple(text.find('.') == std::string::npos ? text + ".0" : text);
  if (!version) return std::nullopt;
  return GradleFloor{std::move(text), *version};
}

// "JavaVersion.VERSION_17" gives "17", "JavaVersion.VERSION_1_1" gives "1.1".
std::optional<GradleFloor> java_constant_floor(std::string_view value) {
  constexpr std::string_view kPrefix = "JavaVersion.VERSION_";
  if (!value.starts_with(kPrefix)) return std::nullopt;
  std::string text;
  // Reading stops at the first character that is neither a digit nor '_'. So "VERSION_1_8" gives
  // "1.8", while "VERSION_17_" gives "17." and is then rejected for its final dot.
  for (char c : value.substr(kPrefix.size())) {
    if (c != '_' && !is_digit(c)) break;
    text += c == '_' ? '.' : c;
  }
  return java_floor_of(std::move(text));
}

}  // namespace

// Invalid JSON, or a top level that is not an object, gives all floors absent. The "kgp" entry
// fills the Kotlin floor. Java goes through java_floor_of so that a one-part "17" is accepted.
SdkGradleFloors parse_support_versions_json(std::string_view text) {
  SdkGradleFloors floors;
  auto document = core::parse_json(text);
  if (!document || !document->is_object()) return floors;
  floors.agp = json_floor(*document, "agp");
  floors.gradle = json_floor(*document, "gradle");
  floors.kotlin = json_floor(*document, "kgp");
  if (const auto java = document->find("java"); java != document->end() && java->is_object()) {
    const auto error = java->find("error");
    if (error != java->end() && error->is_string()) {
      floors.java = java_floor_of(std::string(core::trim(error->get_ref<const std::string&>())));
    }
  }
  return floors;
}

SdkGradleFloors parse_version_checker_source(std::string_view source) {
  SdkGradleFloors floors;
  const auto read = [&](std::string_view name, auto parse) -> std::optional<GradleFloor> {
    auto value = declaration_value(source, name);
    return value ? parse(*value) : std::nullopt;
  };
  floors.agp = read("errorAGPVersion", constructor_floor);
  floors.gradle = read("errorGradleVersion", constructor_floor);
  floors.kotlin = read("errorKGPVersion", constructor_floor);
  floors.java = read("errorJavaVersion", java_constant_floor);
  return floors;
}

// The JSON resource is tried first, then the newer .kt source, then the older .kts script. A file
// that reads but states no AGP floor is passed over, even if it stated other floors.
SdkGradleFloors read_sdk_gradle_floors(const std::filesystem::path& flutter_root) {
  const std::filesystem::path folder = platform::path_below(flutter_root, kGradleFolder);
  struct Source {
    const char* file;
    SdkGradleFloors (*parse)(std::string_view);
  };
  static constexpr std::array<Source, 3> kSources{{
      {"resources/android_support_versions.json", parse_support_versions_json},
      {"kotlin/DependencyVersionChecker.kt", parse_version_checker_source},
      {"kotlin/dependency_version_checker.gradle.kts", parse_version_checker_source},
  }};
  for (const Source& source : kSources) {
    auto text = project::read_text_file(platform::path_below(folder, source.file));
    if (!text) continue;
    SdkGradleFloors floors = source.parse(*text);
    if (floors.agp) return floors;
  }
  return {};
}

}  // namespace halbor::doctor
