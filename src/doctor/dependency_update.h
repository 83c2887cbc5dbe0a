#pragma once

// The dependency-update fix's edit of pubspec.yaml: one line rewritten, every other byte kept.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halbor::doctor {

// Rewrites the line that project::find_dependency_line finds for `package` in the project's
// pubspec.yaml so that it names `version`, keeping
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
