#pragma once

// Candidate versions from the Flutter tool's outdated-package listing, shared by the package
// compatibility analysis and the dependency-update safe fix.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace halbor::doctor {

// One proposed targeted update of a direct dependency.
struct DependencyCandidate {
  std::string package;    // the direct dependency to change
  std::string candidate;  // the version to change it to
  std::string line;       // "{package}: {current} -> {candidate}"
};

// The parsed output of `flutter pub outdated --json`, run in the project folder with the
// Flutter tool that discovery finds for the project (its pinned SDK first). Every failure gives an
// empty object; failures other than an empty output write a "[Doctor] " line to the standard
// output. Blocks until the tool ends; never fails.
core::Json run_pub_outdated(const std::filesystem::path& project);

// The version the listing offers for the package: the first "packages" element whose
// "package" equals the name exactly; its "upgradable" version when that is a string that is
// not blank, else its "resolvable" version under the same test; trimmed. None otherwise.
std::optional<std::string> outdated_candidate(const core::Json& outdated, std::string_view package);

}  // namespace halbor::doctor
