#pragma once

// What the workbench reads of a pubspec.lock: the packages pub resolved, each with its
// version. A lock of thousands of packages is tens of megabytes, which a general YAML reader
// takes seconds and gigabytes over. Pub writes block mappings of plain and quoted words;
// edited by hand, a lock gains other indentation, flow mappings on one line, single quotes,
// plain versions and comments. That subset is read here line by line, every line checked and
// only the versions kept. A text with anything else (anchors, tags, escapes, sequences, text
// over several lines) is left to the YAML reader; both readings give the same.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/yaml.h"

namespace halbor::project {

// Package name to the version the lock states for it, exactly as written.
using LockedVersions = std::unordered_map<std::string, std::string>;

struct PubLockContent {
  bool has_packages = false;  // the lock has a mapping of packages
  LockedVersions versions;    // the packages that state their version as a string
  std::unordered_set<std::string> without_version;  // the other packages

  bool has_package(const std::string& name) const {
    return versions.contains(name) || without_version.contains(name);
  }
  bool operator==(const PubLockContent&) const = default;
};

// The content of `text` when it is in the subset above, which is then one YAML document; none
// when it is not (the caller then parses it as YAML). Never fails.
std::optional<PubLockContent> read_pub_lock_text(std::string_view text);

// The same content from the YAML reader's document of a lock (mappings and keys looked at
// through tags).
PubLockContent pub_lock_content(const core::YamlValue& document);

}  // namespace halbor::project
