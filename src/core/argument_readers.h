#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_invocation.h"

namespace halbor::core {

// Each reader looks the key up (exactly, case-sensitively) in the payload object and gives
// the value or the whole rejection text:
//   invalid args `{key}` for command `{command}`: {detail}
// A payload that is not an object has no members.
[[nodiscard]] std::expected<std::string, std::string> read_string(std::string_view command,
                                                                  std::string_view key,
                                                                  const Payload& payload);
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_optional_string(
    std::string_view command, std::string_view key, const Payload& payload);
// A path: a required string as read_string reads it, refused when it holds a NUL character
// (the system would read the path only up to it) with the detail
// "a path cannot contain a NUL character".
[[nodiscard]] std::expected<std::string, std::string> read_path(std::string_view command,
                                                                std::string_view key,
                                                                const Payload& payload);
// An optional path: read_optional_string with the same refusal.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_optional_path(
    std::string_view command, std::string_view key, const Payload& payload);
[[nodiscard]] std::expected<bool, std::string> read_bool(std::string_view command,
                                                         std::string_view key,
                                                         const Payload& payload);
[[nodiscard]] std::expected<std::uint16_t, std::string> read_u16(std::string_view command,
                                                                 std::string_view key,
                                                                 const Payload& payload);

// The JSON reader's text for a value of the wrong kind, e.g.
// "invalid type: integer `5`, expected a string".
std::string unexpected_value_text(const Json& value, std::string_view expected);

}  // namespace halbor::core
