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

namespace halbor::doctor {
namespace {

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

bool is_web_package(std::string_view name) {
  return name == "google_sign_in_web" || name == "url_launcher_web";
}

struct Reason {
  std::string_view package;
  std::initializer_list<std::string_view> needles;  // all must occur
  std::string_view text;
};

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

const std::string* find_in(const std::unordered_map<std::string, std::string>& map,
                           std::string_view name) {
  const auto entry = map.find(std::string(name));
  return entry == map.end() ? nullptr : &entry->second;
}

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

}  // namespace

void analyze_package_compatibility(const std::filesystem::path& project,
                                   std::string_view pubspec_text, std::string_view lowered_output,
                                   const LockVersions& locks,
                                   const DeclaredConstraints& constraints, IssueList& issues) {
  const int patterns = std::popcount(kApiPatterns.find_all(lowered_output));
  if (patterns == 0) return;

  const DirectDependencies direct = read_direct_dependencies(pubspec_text);
  const core::Json pub_deps = run_pub_deps(project);

  std::vector<std::string_view> found;
  for (std::string_view name : kKnownPackages) {
    if (mentions_package(lowered_output, name)) found.push_back(name);
  }

  std::vector<std::string> affected;
  std::vector<std::string> evidence;
  for (std::string_view name : found) {
    const std::string* lock = find_in(locks, name);
    const std::string* declared = find_in(constraints, name);
    affected.push_back(lock ? fmt::format("{} {}", name, *lock) : std::string(name));
    if (is_web_package(name)) continue;
    if (lock && declared) {
      evidence.push_back(fmt::format("{}: declared constraint `{}`, resolved version `{}`.", name,
                                     *declared, *lock));
    } else if (lock) {
      evidence.push_back(fmt::format("{}: resolved version `{}`.", name, *lock));
    } else if (declared) {
      evidence.push_back(fmt::format(
          "{}: declared constraint `{}`, but no resolved version was found.", name, *declared));
    }
  }
  for (const std::string& entry : affected) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find(' '));
    if (is_web_package(name)) continue;
    std::vector<std::string> reasons;
    for (const Reason& reason : kReasons) {
      if (reason.package == name &&
          std::ranges::all_of(reason.needles, [&](std::string_view needle) {
            return lowered_output.find(needle) != std::string_view::npos;
          })) {
        reasons.emplace_back(reason.text);
      }
    }
    std::ranges::sort(reasons);
    reasons.erase(std::ranges::unique(reasons).begin(), reasons.end());
    if (!reasons.empty()) evidence.push_back(fmt::format("{} — {}", name, join(reasons, " ")));
  }

  const core::Json outdated = run_pub_outdated(project);
  const auto graph = DependencyGraph::from_listing(pub_deps);
  std::vector<DependencyCandidate> candidates;
  for (std::string_view name : found) {
    if (is_web_package(name)) continue;
    std::optional<std::string> target;
    if (direct.contains(std::string(name))) {
      target = std::string(name);
    } else if (graph) {
      auto parents = find_direct_parents(*graph, std::string(name), direct);
      if (parents.size() == 1) target = std::move(parents.front());
    }
    if (!target) continue;
    const std::string* lock = find_in(locks, *target);
    if (!lock) continue;
    const auto offered = outdated_candidate(outdated, *target);
    if (!offered) continue;
    const std::string candidate(core::trim(*offered));
    if (candidate.empty() || candidate == "-" || candidate == "?") continue;
    const std::string_view trimmed_lock = core::trim(*lock);
    const std::string current = trimmed_lock.empty() ? "unknown" : std::string(trimmed_lock);
    if (current == candidate) continue;
    candidates.push_back(DependencyCandidate{
        *target, candidate, fmt::format("{}: {} -> {}", *target, current, candidate)});
  }

  DoctorIssue issue;
  issue.id = "flutter_package_compatibility";
  issue.severity = "error";
  issue.category = "Dependencies";
  issue.title = "Flutter SDK compatibility issues detected";
  issue.message =
      fmt::format("{} Flutter/Dart compatibility pattern{} detected across project dependencies.",
                  patterns, patterns == 1 ? "" : "s");
  issue.evidence = std::move(evidence);
  issue.affected_packages = std::move(affected);
  issue.recommendation =
      "Review the affected package versions and update them to versions compatible with the "
      "project's Flutter SDK. Avoid blindly upgrading every dependency.";
  if (candidates.empty()) {
    issue.fix_description =
        "No directly declared dependency has been validated as a safe targeted update. "
        "Transitive dependencies may be affected, but Safe Fix only updates direct dependencies.";
  } else {
    issue.fix_type = "dependency_update";
    issue.fix_available = true;
    issue.fix_package = candidates.front().package;
    issue.fix_version = candidates.front().candidate;
    std::vector<std::string> lines;
    for (const auto& candidate : candidates) lines.push_back(candidate.line);
    issue.fix_description = join(lines, "\n");
  }
  issue.requires_confirmation = true;
  issues.push_back(std::move(issue));
}

}  // namespace halbor::doctor
