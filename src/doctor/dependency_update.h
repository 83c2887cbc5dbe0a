#pragma once

// Line-based readers of pubspec.yaml for the dependency-update fix. They track sections by
// indentation rather than parsing YAML, so an edit touches one line and nothing else.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halbor::doctor {

// Whether some line indented under a "dependencies:" header has the key `package` (compared
// exactly; the caller trims it).
bool is_direct_dependency(std::string_view pubspec, std::string_view package);

// Rewrites the first line that declares `package` under dependencies, dev_dependencies or
// dependency_overrides in the project's pubspec.yaml so that it names `version`, keeping
// the line's indentation, the value's operator and quotes (a range or a choice of ranges
// becomes the version alone), its comment, and every other byte
// of the file (line ends included). Gives "Updated {package} from {old} to {version} in
// pubspec.yaml." or "{package} is already set to {value}." (nothing written then), or the
// error text. Every check comes before the one write, which replaces the file whole.
[[nodiscard]] std::expected<std::string, std::string> update_dependency_version(
    const std::filesystem::path& project, std::string_view package, std::string_view version);

// Where a YAML comment starts in a value: the first " #"; none when there is none.
std::optional<std::size_t> strip_yaml_comment(std::string_view value);

}  // namespace halbor::doctor
