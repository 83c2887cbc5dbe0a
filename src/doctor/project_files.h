#pragma once

// How the doctor's checks read the project's manifests. Nothing here fails loudly: each
// outcome is a value the checks branch on.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/yaml.h"

namespace halbor::doctor {

// The whole file as text, or why not: the system's error text, or "stream did not contain
// valid UTF-8".
[[nodiscard]] std::expected<std::string, std::string> read_utf8_text(
    const std::filesystem::path& path);

// The whole file as text; none when it cannot be opened or read, or is not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// Whether the path names a regular file, links followed; false on any failure.
bool names_regular_file(const std::filesystem::path& path);

enum class YamlFileError { Unreadable, Invalid };

// The file parsed as one YAML document.
[[nodiscard]] std::expected<core::YamlValue, YamlFileError> read_yaml_file(
    const std::filesystem::path& path);

// The value of `key` in a mapping, the mapping and the found value both looked at through
// tags; none when absent or when `value` is no mapping.
const core::YamlValue* lookup_through_tags(const core::YamlValue& value, std::string_view key);

}  // namespace halbor::doctor
