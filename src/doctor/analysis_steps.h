#pragma once

// The steps of the project analysis, in the order analyze_project runs them. The frame reads
// the project's files once and hands what it read to the steps; each step appends its issues
// to the list and none fails.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/tool_discovery.h"
#include "doctor/android_gradle.h"
#include "doctor/doctor_report.h"
#include "project/gradle_files.h"
#include "project/pub_manifest.h"

namespace halbor::doctor {

// Package name to resolved version from pubspec.lock, exactly as written there.
using LockVersions = project::LockedVersions;
// Package name to declared constraint from pubspec.yaml, trimmed.
using DeclaredConstraints = std::unordered_map<std::string, std::string>;

// Project structure and dependency lock. `project` is the canonical project folder and
// `pub` its manifest and lock as read at the start of the analysis.
void check_project_structure(const std::filesystem::path& project, const project::PubProject& pub,
                             IssueList& issues);
void check_dependency_lock(const project::PubProject& pub, IssueList& issues);
// The lock's versions, held by `lock` (none unless it was read).
const LockVersions& read_lock_versions(const project::LockFile& lock);
DeclaredConstraints read_declared_constraints(const project::YamlFile& pubspec);

// Android Gradle setup (run only when the project has an android entry).
void check_android_configuration(const project::AndroidGradleFiles& files, IssueList& issues);
void check_android_compatibility(const project::AndroidGradleFiles& files,
                                 const AgpMinimum& minimum, IssueList& issues);

// Flutter and Dart SDK requirements against the tools found for the project.
void check_sdk_requirements(const project::YamlFile& pubspec, const core::ToolPaths& tools,
                            IssueList& issues);

// The failed run's output. `own_package` is the project's name in pubspec.yaml: errors in its
// own files are the user's code, not a dependency problem.
void analyze_run_output(std::string_view output, IssueList& issues,
                        std::string_view own_package = {});
// Runs only when some line of the output points into another package.
void analyze_package_compatibility(const std::filesystem::path& project,
                                   std::string_view pubspec_text, std::string_view lowered_output,
                                   const LockVersions& locks,
                                   const DeclaredConstraints& constraints, IssueList& issues,
                                   std::string_view own_package = {});
void apply_output_text_rules(std::string_view lowered_output, IssueList& issues);
IssueList consolidate_root_causes(IssueList issues);

}  // namespace halbor::doctor
