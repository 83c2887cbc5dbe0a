#pragma once

// Line walks of pubspec.yaml's dependency sections. They track a section by indentation
// rather than parsing YAML, so a reader sees each line as written and an edit can touch one
// line and nothing else. The readers differ in small ways that callers rely on; each says
// how.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace halbor::project {

using DependencyNames = std::unordered_set<std::string>;

// The keys indented below the "dependencies:" and "dev_dependencies:" lines (a header
// matches after trimming), nested keys included: a key is the trimmed line up to its first
// ":" (the whole line without one), trimmed, unless empty or starting with "-".
DependencyNames read_direct_dependencies(std::string_view pubspec_text);

// Whether some line indented under a "dependencies:" header has the key `package` (compared
// exactly; the caller trims it).
bool is_direct_dependency(std::string_view pubspec_text, std::string_view package);

// The first line under dependencies, dev_dependencies or dependency_overrides that has a
// colon and whose text before it, trimmed, is `package`. Here a header line matches only
// when nothing follows its colon, not even a blank. The line is a view into the text,
// without its line end.
std::optional<std::string_view> find_dependency_line(std::string_view pubspec_text,
                                                     std::string_view package);

}  // namespace halbor::project
