#pragma once

// The dependencies that pubspec.yaml declares, and what pubspec.lock resolved for them.

#include <string>
#include <vector>

#include "core/yaml.h"
#include "doctor/analysis_steps.h"

namespace halbor::doctor {

struct DeclaredDependency {
  std::string name;
  std::string constraint;  // the string as written, "any", "source configuration", "configured"
};

// The entries of "dependencies" then "dev_dependencies" of a parsed pubspec.yaml, in document
// order; a name in both sections is listed twice.
std::vector<DeclaredDependency> collect_declared_dependencies(const core::YamlValue& pubspec);

std::vector<std::string> lock_mismatch_evidence(const std::vector<DeclaredDependency>& missing);
std::vector<std::string> override_evidence(const std::vector<std::string>& names);
std::vector<std::string> affected_package_names(const std::vector<DeclaredDependency>& list);

}  // namespace halbor::doctor
