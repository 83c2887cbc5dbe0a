#include "doctor/project_files.h"

#include <fstream>
#include <iterator>

#include "core/text.h"

namespace halbor::doctor {

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::string bytes;
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
  } catch (const std::exception&) {
    // A folder opens but its first read throws.
    return std::nullopt;
  }
  if (!core::is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

std::expected<core::YamlValue, YamlFileError> read_yaml_file(const std::filesystem::path& path) {
  auto text = read_utf8_file(path);
  if (!text) return std::unexpected(YamlFileError::Unreadable);
  auto document = core::parse_yaml(*text);
  if (!document) return std::unexpected(YamlFileError::Invalid);
  return std::move(*document);
}

const core::YamlValue* lookup_through_tags(const core::YamlValue& value, std::string_view key) {
  const core::YamlValue* found = value.untagged().get(key);
  return found != nullptr ? &found->untagged() : nullptr;
}

}  // namespace halbor::doctor
