/*
 * Runs the dependency listing, turns its packages array into a reverse dependency map, and walks
 * that map upward from a transitive package to the direct dependencies that pull it in.
 * run_pub_deps feeds DependencyGraph::from_listing, and its graph feeds find_direct_parents
 * together with the project's direct dependency names.
 */
#include "doctor/pub_deps.h"

#include <algorithm>
#include <deque>

#include "doctor/pub_listing.h"

namespace halbor::doctor {
namespace {

// Null when the member is absent or not a string; the pointer aims into the Json object and is
// valid only while it lives.
const std::string* string_member(const core::Json& object, const char* name) {
  const auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

}  // namespace

core::Json run_pub_deps(const std::filesystem::path& project) {
  static constexpr PubListingTexts kTexts{
      "[Doctor] Flutter SDK not found while reading dependency graph.\n",
      "[Doctor] Failed to execute flutter pub deps: ",
      "[Doctor] Failed to parse flutter pub deps JSON: ", true};
  return run_pub_listing(project, {"pub", "deps", "--json"}, kTexts);
}

std::optional<DependencyGraph> DependencyGraph::from_listing(const core::Json& listing) {
  if (!listing.is_object()) return std::nullopt;
  const auto packages = listing.find("packages");
  if (packages == listing.end() || !packages->is_array()) return std::nullopt;
  DependencyGraph graph;
  for (const auto& element : *packages) {
    if (!element.is_object()) continue;
    const std::string* name = string_member(element, "name");
    const auto dependencies = element.find("dependencies");
    // Elements without a string name or a dependencies array are skipped rather than failing the
    // whole graph.
    if (!name || dependencies == element.end() || !dependencies->is_array()) continue;
    for (const auto& dependency : *dependencies) {
      const std::string* dependency_name = nullptr;
      // Accepts plain-string and object entries naming a dependency; any other shape is ignored.
      if (dependency.is_string()) {
        dependency_name = &dependency.get_ref<const std::string&>();
      } else if (dependency.is_object()) {
        dependency_name = string_member(dependency, "name");
      }
      // Edges are stored reversed: the depending package is appended under each dependency, so
      // dependents keep listing order and repeat if the listing repeats an edge.
      if (dependency_name) graph.dependents_[*dependency_name].push_back(*name);
    }
  }
  return graph;
}

const std::vector<std::string>& DependencyGraph::dependents(const std::string& package) const {
  // A static empty vector lets an unknown package return a reference without inserting into the
  // map.
  static const std::vector<std::string> kNone;
  const auto entry = dependents_.find(package);
  return entry == dependents_.end() ? kNone : entry->second;
}

std::vector<std::string> find_direct_parents(const DependencyGraph& graph,
                                             const std::string& package,
                                             const DirectDependencies& direct) {
  std::deque<std::string> queue{package};
  // The start is marked visited so a cycle back to it is not queued again, and direct dependencies
  // are never queued, so the walk stops at them.
  std::unordered_set<std::string> visited{package};
  std::vector<std::string> parents;
  while (!queue.empty()) {
    const std::string name = std::move(queue.front());
    queue.pop_front();
    for (const std::string& dependent : graph.dependents(name)) {
      if (direct.contains(dependent)) {
        if (std::ranges::find(parents, dependent) == parents.end()) parents.push_back(dependent);
      } else if (visited.insert(dependent).second) {
        queue.push_back(dependent);
      }
    }
  }
  std::string set = "{";
  for (std::size_t i = 0; i < parents.size(); ++i) {
    if (i > 0) set += ", ";
    set += "\"" + parents[i] + "\"";
  }
  set += "}";
  write_diagnostic("[Doctor] Affected package: " + package + "\n");
  write_diagnostic("[Doctor] Direct parents found: " + set + "\n");
  return parents;
}

}  // namespace halbor::doctor
