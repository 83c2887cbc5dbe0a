#pragma once

// The project's direct dependencies and the Flutter tool's dependency graph, used to find
// which direct dependency pulls in a transitive package.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "project/pubspec_sections.h"

namespace halbor::doctor {

// The project's direct dependencies (project::read_direct_dependencies).
using DirectDependencies = project::DependencyNames;

// The parsed output of `flutter pub deps --json` run in the project folder, echoed to the
// standard output; an empty object on every failure (with a "[Doctor] " line, except for an
// empty output). Blocks until the tool ends; never fails.
core::Json run_pub_deps(const std::filesystem::path& project);

// Package name to the packages that depend on it, in listing order.
class DependencyGraph {
 public:
  // None when the listing is not an object with a "packages" array.
  static std::optional<DependencyGraph> from_listing(const core::Json& listing);
  const std::vector<std::string>& dependents(const std::string& package) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> dependents_;
};

// The direct dependencies through which `package` is reached, walking the graph breadth-first
// upwards and stopping at each direct dependency, in the order found. Writes the package and
// the set found to the standard output.
std::vector<std::string> find_direct_parents(const DependencyGraph& graph,
                                             const std::string& package,
                                             const DirectDependencies& direct);

}  // namespace halbor::doctor
