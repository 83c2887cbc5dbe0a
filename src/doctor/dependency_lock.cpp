/*
 * Checks a parsed pubspec.yaml against its pubspec.lock and turns what it finds into doctor
 * issues. check_dependency_lock first maps the lock's file state to a single issue (missing,
 * unreadable or invalid) and stops there. For a parsed lock that has packages, it gathers the
 * declared dependencies, flags those the lock lacks unless they are workspace packages, and
 * reports any dependency_overrides as an info issue. read_declared_constraints builds a
 * name-to-constraint map from the same sections plus the overrides, and read_lock_versions hands
 * out the versions already parsed from the lock.
 */
#include "doctor/dependency_lock.h"

#include <fmt/format.h>

#include "core/text.h"

namespace halbor::doctor {
namespace {

using core::YamlValue;
using project::lookup_through_tags;
using project::YamlFileState;

// A section of the document, through tags, when it is a mapping.
const YamlValue::Mapping* section(const YamlValue& document, std::string_view name) {
  // A section that is present but is not a mapping, such as a list or a scalar, gives nullptr, so
  // callers skip it exactly as they would skip an absent section.
  const YamlValue* value = lookup_through_tags(document, name);
  return value != nullptr ? value->as_mapping() : nullptr;
}

// The key is read through any tag; a key that is not a string gives nullptr, and every caller then
// skips that entry.
const std::string* string_key(const YamlValue& key) { return key.untagged().as_string(); }

// Example: an empty "pkg:" value is Null and reads "any"; "pkg: ^1.2.0" keeps "^1.2.0"; a mapping
// such as a git or path source reads "source configuration"; any other kind reads "configured".
std::string declared_constraint(const YamlValue& value) {
  switch (value.kind()) {
    case YamlValue::Kind::Null:
      return "any";
    case YamlValue::Kind::String:
      return *value.as_string();
    case YamlValue::Kind::Mapping:
      return "source configuration";
    default:
      return "configured";
  }
}

// The evidence names the expected lock through project::lock_file_name rather than a fixed file
// name.
DoctorIssue lock_missing_issue(const project::PubProject& pub) {
  return DoctorIssue{
      .id = "dependency_lock_missing",
      .severity = Severity::Warning,
      .category = "Dependencies",
      .title = "Dependency lockfile is missing",
      .message =
          "pubspec.lock was not found, so the exact resolved dependency versions are "
          "unavailable.",
      .evidence = {fmt::format("Expected file: {}", project::lock_file_name(pub))},
      .recommendation = "Run flutter pub get to resolve dependencies and generate pubspec.lock.",
      .fix_available = true,
      .fix_type = FixType::PubGet,
      .fix_command = "flutter pub get",
      .fix_description =
          "Generate pubspec.lock from the project's current dependency configuration.",
  };
}

DoctorIssue lock_invalid_issue() {
  return DoctorIssue{
      .id = "dependency_lock_invalid",
      .severity = Severity::Warning,
      .category = "Dependencies",
      .title = "Dependency lockfile could not be read",
      .message = "pubspec.lock exists but could not be parsed.",
      .evidence = {"pubspec.lock contains invalid or unreadable YAML."},
      .recommendation = "Run flutter pub get to regenerate a valid dependency lockfile.",
      .fix_available = true,
      .fix_type = FixType::PubGet,
      .fix_command = "flutter pub get",
      .fix_description =
          "Regenerate the dependency lockfile from the current project configuration.",
  };
}

// A lock too large to read, or not a readable file: what pub resolved is unknown.
DoctorIssue lock_unreadable_issue(const project::PubProject& pub) {
  // pub.lock.error holds the reason the read failed, and it is shown after the file name.
  return DoctorIssue{
      .id = "dependency_lock_unreadable",
      .severity = Severity::Warning,
      .category = "Dependencies",
      .title = "Dependency lockfile could not be read",
      .message =
          "pubspec.lock exists but could not be read, so the exact resolved dependency "
          "versions are unavailable.",
      .evidence = {fmt::format("{}: {}", project::lock_file_name(pub), pub.lock.error)},
      .recommendation = "Run flutter pub get to regenerate the dependency lockfile.",
      .fix_available = true,
      .fix_type = FixType::PubGet,
      .fix_command = "flutter pub get",
      .fix_description =
          "Regenerate the dependency lockfile from the current project configuration.",
  };
}

// The message agrees with the count: one entry gives "1 declared dependency", three give "3
// declared dependencies".
DoctorIssue lock_mismatch_issue(const std::vector<DeclaredDependency>& missing) {
  return DoctorIssue{
      .id = "dependency_lock_mismatch",
      .severity = Severity::Warning,
      .category = "Dependencies",
      .title = "Dependency lockfile is out of sync",
      .message = fmt::format("{} declared dependenc{} could not be found in pubspec.lock.",
                             missing.size(), missing.size() == 1 ? "y" : "ies"),
      .evidence = lock_mismatch_evidence(missing),
      .affected_packages = affected_package_names(missing),
      .recommendation =
          "Run flutter pub get to synchronize pubspec.lock with pubspec.yaml before "
          "attempting dependency upgrades.",
      .fix_available = true,
      .fix_type = FixType::PubGet,
      .fix_command = "flutter pub get",
      .fix_description = "Synchronize pubspec.lock with the current dependency declarations.",
  };
}

// Info severity, and fix_available keeps its default of false, so overrides are only reported and
// never offered a fix.
DoctorIssue overrides_issue(const std::vector<std::string>& overrides) {
  return DoctorIssue{
      .id = "dependency_overrides",
      .severity = Severity::Info,
      .category = "Dependencies",
      .title = "Dependency overrides are active",
      .message = "One or more packages are being forced through dependency_overrides.",
      .evidence = override_evidence(overrides),
      .affected_packages = overrides,
      .recommendation =
          "Review dependency overrides before applying automatic dependency fixes "
          "because they can intentionally change normal version resolution.",
  };
}

}  // namespace

// dependencies are read before dev_dependencies, and entries with non-string keys are dropped.
std::vector<DeclaredDependency> collect_declared_dependencies(const YamlValue& pubspec) {
  std::vector<DeclaredDependency> declared;
  for (const char* name : {"dependencies", "dev_dependencies"}) {
    const YamlValue::Mapping* entries = section(pubspec, name);
    if (entries == nullptr) continue;
    for (const auto& [key, value] : *entries) {
      if (const std::string* package = string_key(key)) {
        declared.push_back(DeclaredDependency{*package, declared_constraint(value)});
      }
    }
  }
  return declared;
}

std::vector<std::string> lock_mismatch_evidence(const std::vector<DeclaredDependency>& missing) {
  std::vector<std::string> lines;
  lines.reserve(missing.size());
  for (const auto& dependency : missing) {
    lines.push_back(
        fmt::format("{}: declared constraint `{}` but no resolved version was found in "
                    "pubspec.lock.",
                    dependency.name, dependency.constraint));
  }
  return lines;
}

std::vector<std::string> override_evidence(const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  lines.reserve(names.size());
  for (const auto& name : names) {
    lines.push_back(fmt::format("{} is controlled by dependency_overrides.", name));
  }
  return lines;
}

std::vector<std::string> affected_package_names(const std::vector<DeclaredDependency>& list) {
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const auto& dependency : list) names.push_back(dependency.name);
  return names;
}

void check_dependency_lock(const project::PubProject& pub, IssueList& issues) {
  if (!pub.pubspec.document) return;
  const YamlValue& pubspec = *pub.pubspec.document;
  // Each state other than Parsed adds exactly one issue and returns, so the mismatch and override
  // checks run only on a parsed lock.
  switch (pub.lock.state) {
    case YamlFileState::Missing:
      issues.push_back(lock_missing_issue(pub));
      return;
    case YamlFileState::Unreadable:
      issues.push_back(lock_unreadable_issue(pub));
      return;
    case YamlFileState::Invalid:
      issues.push_back(lock_invalid_issue());
      return;
    case YamlFileState::Parsed:
      break;
  }
  const project::PubLockContent& lock = pub.lock.content;
  // A parsed lock without packages returns here, before the override check, so no override issue
  // is raised for it either.
  if (!lock.has_packages) return;

  std::vector<DeclaredDependency> missing;
  for (auto& dependency : collect_declared_dependencies(pubspec)) {
    // Names in pub.workspace_packages are exempt even when the lock lacks them. A name declared in
    // both sections and missing from the lock is reported twice.
    if (!lock.has_package(dependency.name) && !pub.workspace_packages.contains(dependency.name)) {
      missing.push_back(std::move(dependency));
    }
  }
  std::vector<std::string> overrides;
  // Only the override keys are collected; their values are not inspected.
  if (const YamlValue::Mapping* entries = section(pubspec, "dependency_overrides")) {
    for (const auto& [key, value] : *entries) {
      if (const std::string* name = string_key(key)) overrides.push_back(*name);
    }
  }
  // The mismatch issue always comes before the overrides issue, and both can be added in the same
  // run.
  if (!missing.empty()) issues.push_back(lock_mismatch_issue(missing));
  if (!overrides.empty()) issues.push_back(overrides_issue(overrides));
}

// Returns a reference into `lock`, which is valid only while that LockFile lives.
const LockVersions& read_lock_versions(const project::LockFile& lock) {
  return lock.content.versions;
}

// Sections are read in order and insert_or_assign replaces earlier entries. Example: "^1.0.0"
// under dependencies and "2.0.0" under dependency_overrides leave "2.0.0" for that name.
DeclaredConstraints read_declared_constraints(const project::YamlFile& pubspec) {
  DeclaredConstraints constraints;
  if (!pubspec.document) return constraints;
  // A null value records "any". A string is trimmed and recorded unless it is blank. Other kinds
  // record nothing and so leave any earlier entry for that name untouched.
  const auto record = [&](const std::string& name, const YamlValue& value) {
    if (value.is_null()) {
      constraints.insert_or_assign(name, "any");
    } else if (const std::string* text = value.as_string()) {
      const std::string_view trimmed = core::trim(*text);
      if (!trimmed.empty()) constraints.insert_or_assign(name, std::string(trimmed));
    }
  };
  for (const char* name : {"dependencies", "dev_dependencies", "dependency_overrides"}) {
    const YamlValue::Mapping* entries = section(*pubspec.document, name);
    if (entries == nullptr) continue;
    for (const auto& [key, value] : *entries) {
      const std::string* package = string_key(key);
      if (package == nullptr) continue;
      // For a mapping, only its "version" key counts, so "{hosted: ..., version: ^2.0.0}" records
      // "^2.0.0", while a git or path mapping with no version records nothing.
      if (value.is_mapping()) {
        if (const YamlValue* version = value.get("version")) record(*package, *version);
      } else {
        record(*package, value);
      }
    }
  }
  return constraints;
}

}  // namespace halbor::doctor
