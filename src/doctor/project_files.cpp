/*
 * Reads project manifests into values instead of throwing. Raw bytes are checked for UTF-8, the
 * optional form drops the reason, and YAML reading parses on top of that while telling unreadable
 * files from invalid ones.
 */
#include "doctor/project_files.h"

#include <system_error>

#include "core/text.h"
#include "platform/file_io.h"

namespace halbor::doctor {

std::expected<std::string, std::string> read_utf8_text(const std::filesystem::path& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return std::unexpected(bytes.error().text());
  // Validation runs on the raw bytes, so a file with any invalid sequence is rejected whole rather
  // than decoded lossily.
  if (!core::is_valid_utf8(*bytes)) return std::unexpected("stream did not contain valid UTF-8");
  return std::move(*bytes);
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = read_utf8_text(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

bool names_regular_file(const std::filesystem::path& path) {
  // The error_code overload keeps a permission or path failure from throwing and reports false
  // instead.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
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
