// Package compatibility: which known packages a Dart/Flutter API failure involves, why, and
// which targeted updates of direct dependencies may fix it.

#include <algorithm>
#include <array>
#include <bit>

#include <fmt/format.h>

#include "core/text.h"
#include "doctor/analysis_steps.h"
#include "doctor/needle_set.h"
#include "doctor/package_outdated.h"
#include "doctor/package_reference.h"
#include "doctor/pub_deps.h"
#include "doctor/run_output.h"
#include "project/pubspec_sections.h"

namespace halbor::doctor {
namespace {

// Twelve lower-case needles; analyze_package_compatibility counts their distinct hits with
// popcount. "keyevent" is a substring of "rawkeyevent", so output that mentions only RawKeyEvent
// sets two bits and counts as two patterns.
const NeedleSet kApiPatterns{
    "undefined name 'platformviewregistry'",
    "getter 'backgroundcolor' isn't defined",
    "no named parameter with the name 'primary'",
    "method 'hashvalues' isn't defined",
    "rawkeyevent",
    "keyevent",
    "unmodifiableuint8listview",
    "unmodifiableint8listview",
    "unmodifiableuint32listview",
    "unmodifiableint32listview",
    "constant evaluation error",
    "is missing implementations for these members",
};

// Checked in this order, which fixes the order of affected packages, evidence lines and update
// candidates, and so decides which candidate becomes fix_package.
constexpr std::array<std::string_view, 8> kKnownPackages{
    "super_editor",
    "google_sign_in_web",
    "url_launcher_web",
    "flutter_slidable",
    "image_picker_platform_interface",
    "archive",
    "google_fonts",
    "get",
};

// These two are still listed as affected, but they get no version line, no reason line and no
// update candidate.
bool is_web_package(std::string_view name) {
  return name == "google_sign_in_web" || name == "url_launcher_web";
}

// Matched against the whole lowered output, not line by line, and only for a package already found
// by name; the needles are lower-case to match that text.
struct Reason {
  std::string_view package;
  std::initializer_list<std::string_view> needles;  // all must occur
  std::string_view text;
};

// Several reasons can match one package. The second super_editor entry needs "rawkeyevent" and
// "keyevent"; since the first contains the second, "rawkeyevent" alone satisfies it. archive and
// image_picker_platform_interface share a needle, so both get a reason when both are found.
const Reason kReasons[] = {
    {"super_editor", {"textinputconnection.updatestyle"}, "Uses the old TextInputConnection API."},
    {"super_editor",
     {"rawkeyevent", "keyevent"},
     "Uses the old RawKeyEvent API instead of the current KeyEvent API."},
    {"super_editor",
     {"rawkeyboard", "hardwarekeyboard"},
     "Uses the old RawKeyboard API instead of the current HardwareKeyboard API."},
    {"get",
     {"backgroundcolor"},
     "Uses ThemeData.backgroundColor, which is unavailable in the current Flutter API."},
    {"flutter_slidable",
     {"no named parameter with the name 'primary'"},
     "Uses the removed OutlinedButton.styleFrom(primary:) parameter."},
    {"flutter_slidable",
     {"hashvalues"},
     "Uses hashValues, which is unavailable in the current Dart/Flutter API."},
    {"archive",
     {"unmodifiableuint8listview"},
     "Uses UnmodifiableUint8ListView, which is unavailable in the current Dart SDK."},
    {"archive",
     {"unmodifiableuint32listview"},
     "Uses UnmodifiableUint32ListView, which is unavailable in the current Dart SDK."},
    {"archive",
     {"unmodifiableint32listview"},
     "Uses UnmodifiableInt32ListView, which is unavailable in the current Dart SDK."},
    {"image_picker_platform_interface",
     {"unmodifiableuint8listview"},
     "Uses UnmodifiableUint8ListView, which is unavailable in the current Dart SDK."},
    {"google_fonts",
     {"constant evaluation error"},
     "Contains a const map incompatible with the current Dart SDK's FontWeight constants."},
};

// Builds a std::string key for the lookup. The returned pointer points into the map, so the map
// must outlive every FoundPackage holding it.
const std::string* find_in(const std::unordered_map<std::string, std::string>& map,
                           std::string_view name) {
  const auto entry = map.find(std::string(name));
  return entry == map.end() ? nullptr : &entry->second;
}

// A known package that the output names, with what the project says about it.
struct FoundPackage {
  std::string_view name;
  const std::string* lock;      // resolved version, when the lock has one
  const std::string* declared;  // declared constraint, when pubspec.yaml has one
};

// Tests each known package with mentions_package, so the result follows kKnownPackages order and
// holds each name at most once.
std::vector<FoundPackage> find_known_packages(std::string_view lowered_output,
                                              const LockVersions& locks,
                                              const DeclaredConstraints& constraints) {
  std::vector<FoundPackage> found;
  for (std::string_view name : kKnownPackages) {
    if (mentions_package(lowered_output, name)) {
      found.push_back({name, find_in(locks, name), find_in(constraints, name)});
    }
  }
  return found;
}

// One entry per found package, web packages included: "name version" when the lock resolves it,
// for example "archive 3.3.0", otherwise the bare name.
std::vector<std::string> affected_entries(const std::vector<FoundPackage>& found) {
  std::vector<std::string> entries;
  for (const FoundPackage& package : found) {
    entries.push_back(package.lock ? fmt::format("{} {}", package.name, *package.lock)
                                   : std::string(package.name));
  }
  return entries;
}

// Picks the sentence by which of lock and declared are present. For example, declared "^1.0.0"
// with lock "1.2.3" gives "archive: declared constraint `^1.0.0`, resolved version `1.2.3`."; when
// neither is present there is no line.
std::optional<std::string> version_status_line(const FoundPackage& package) {
  const std::string_view name = package.name;
  if (package.lock && package.declared) {
    return fmt::format("{}: declared constraint `{}`, resolved version `{}`.", name,
                       *package.declared, *package.lock);
  }
  if (package.lock) return fmt::format("{}: resolved version `{}`.", name, *package.lock);
  if (package.declared) {
    return fmt::format("{}: declared constraint `{}`, but no resolved version was found.", name,
                       *package.declared);
  }
  return std::nullopt;
}

// "{name} — {reasons}" when the output shows why the package fails.
std::optional<std::string> reason_line(std::string_view name, std::string_view lowered_output) {
  std::vector<std::string> reasons;
  for (const Reason& reason : kReasons) {
    if (reason.package == name && std::ranges::all_of(reason.needles, [&](std::string_view n) {
          return lowered_output.find(n) != std::string_view::npos;
        })) {
      reasons.emplace_back(reason.text);
    }
  }
  core::sort_unique(reasons);
  if (reasons.empty()) return std::nullopt;
  // Several reasons are joined by single spaces after the package name and the dash.
  return fmt::format("{} — {}", name, core::join(reasons, " "));
}

// Version lines of every found package, then their reason lines; web packages have neither.
std::vector<std::string> compatibility_evidence(const std::vector<FoundPackage>& found,
                                                std::string_view lowered_output) {
  std::vector<std::string> evidence;
  for (const FoundPackage& package : found) {
    if (is_web_package(package.name)) continue;
    if (auto line = version_status_line(package)) evidence.push_back(std::move(*line));
  }
  for (const FoundPackage& package : found) {
    if (is_web_package(package.name)) continue;
    if (auto line = reason_line(package.name, lowered_output)) evidence.push_back(std::move(*line));
  }
  return evidence;
}

// The direct dependency to update for a found package: itself, or its one direct parent.
std::optional<std::string> update_target(std::string_view name,
                                         const project::DependencyNames& direct,
                                         const std::optional<DependencyGraph>& graph) {
  // A found package that is itself a direct dependency is its own target, and the graph is not
  // consulted.
  if (direct.contains(std::string(name))) return std::string(name);
  // Without a parsed pub deps graph, a transitive package has no target.
  if (!graph) return std::nullopt;
  auto parents = find_direct_parents(*graph, std::string(name), direct);
  // Zero or several direct parents give no target; only a single parent is updated.
  if (parents.size() != 1) return std::nullopt;
  return std::move(parents.front());
}

// For each found non-web package, this resolves its direct target and requires a locked version of
// that target and an offer from pub outdated. It keeps the pair when the trimmed offer differs
// from the trimmed lock. Two found packages with the same direct parent each add a candidate for
// that parent.
std::vector<DependencyCandidate> find_update_candidates(const std::vector<FoundPackage>& found,
                                                        const project::DependencyNames& direct,
                                                        const core::Json& pub_deps,
                                                        const core::Json& outdated,
                                                        const LockVersions& locks) {
  // When this optional is empty, only direct dependencies can be targets.
  const auto graph = DependencyGraph::from_listing(pub_deps);
  std::vector<DependencyCandidate> candidates;
  for (const FoundPackage& package : found) {
    if (is_web_package(package.name)) continue;
    const auto target = update_target(package.name, direct, graph);
    if (!target) continue;
    // The lock version looked up belongs to the target, not to the found package.
    const std::string* lock = find_in(locks, *target);
    if (!lock) continue;
    const auto offered = outdated_candidate(outdated, *target);
    if (!offered) continue;
    const std::string candidate(core::trim(*offered));
    if (candidate.empty() || candidate == "-" || candidate == "?") continue;
    const std::string_view trimmed_lock = core::trim(*lock);
    // A lock that trims to empty is shown as "unknown" in the line.
    const std::string current = trimmed_lock.empty() ? "unknown" : std::string(trimmed_lock);
    // An offer equal to the locked version is no update; for example, lock "3.3.0" with upgradable
    // "3.3.0" is skipped.
    if (current == candidate) continue;
    // The line reads, for example, "archive: 3.3.0 -> 3.6.1".
    candidates.push_back(DependencyCandidate{
        *target, candidate, fmt::format("{}: {} -> {}", *target, current, candidate)});
  }
  return candidates;
}

// patterns feeds only the message: 1 gives "1 Flutter/Dart compatibility pattern detected", and 3
// gives "patterns".
DoctorIssue compatibility_issue(int patterns, std::vector<std::string> evidence,
                                std::vector<std::string> affected,
                                const std::vector<DependencyCandidate>& candidates) {
  DoctorIssue issue{
      .id = "flutter_package_compatibility",
      .severity = Severity::Error,
      .category = "Dependencies",
      .title = "Flutter SDK compatibility issues detected",
      .message = fmt::format(
          "{} Flutter/Dart compatibility pattern{} detected across project dependencies.", patterns,
          patterns == 1 ? "" : "s"),
      .evidence = std::move(evidence),
      .affected_packages = std::move(affected),
      .recommendation =
          "Review the affected package versions and update them to versions "
          "compatible with the project's Flutter SDK. Avoid blindly upgrading every "
          "dependency.",
      .fix_description =
          "No directly declared dependency has been validated as a safe targeted update. "
          "Transitive dependencies may be affected, but Safe Fix only updates direct "
          "dependencies.",
  };
  // With candidates, the default no-fix description is replaced by all candidate lines joined by
  // newlines, while fix_package and fix_version take only the first candidate. Without candidates,
  // fix_available and fix_type keep DoctorIssue's defaults.
  if (!candidates.empty()) {
    std::vector<std::string> lines;
    for (const auto& candidate : candidates) lines.push_back(candidate.line);
    issue.fix_available = true;
    issue.fix_type = FixType::DependencyUpdate;
    issue.fix_package = candidates.front().package;
    issue.fix_version = candidates.front().candidate;
    issue.fix_description = core::join(lines, "\n");
  }
  return issue;
}

}  // namespace

// Adds at most one issue. It returns early when no API pattern occurs or when nothing ties the
// failure to a package. Otherwise it runs the two pub listings in project and appends
// flutter_package_compatibility, even when no known package was found; in that case evidence and
// affected packages are empty.
void analyze_package_compatibility(const std::filesystem::path& project,
                                   std::string_view pubspec_text, std::string_view lowered_output,
                                   const LockVersions& locks,
                                   const DeclaredConstraints& constraints, IssueList& issues,
                                   std::string_view own_package) {
  // Counts distinct patterns, not occurrences: ten lines with the same hashValues error still
  // count as one.
  const int patterns = std::popcount(kApiPatterns.find_all(lowered_output));
  if (patterns == 0) return;
  // An API error in the project's own code is no package's incompatibility: a known package
  // is named by a location inside it, any other by a line that points into a package.
  const std::vector<FoundPackage> found = find_known_packages(lowered_output, locks, constraints);
  // split_lines runs only when no known package was found, because && stops at a non-empty list.
  if (found.empty() &&
      std::ranges::none_of(core::split_lines(lowered_output), [&](std::string_view line) {
        return is_located_in_package(line, own_package);
      })) {
    return;
  }
  // The two listings run in this order, and only once a pattern was seen.
  const core::Json pub_deps = run_pub_deps(project);
  const core::Json outdated = run_pub_outdated(project);
  // The listings are consulted only for found packages; with none found, the candidates stay
  // empty.
  const auto candidates = find_update_candidates(
      found, project::read_direct_dependencies(pubspec_text), pub_deps, outdated, locks);
  issues.push_back(compatibility_issue(patterns, compatibility_evidence(found, lowered_output),
                                       affected_entries(found), candidates));
}

}  // namespace halbor::doctor
