/*
 * Reads one named argument of a command call from its payload and gives either the typed value or
 * the whole rejection text built by rejection(). The required readers go through required_member,
 * which refuses a bytes payload and then an absent key before any type check. The optional readers
 * repeat only the bytes refusal and treat an absent or null member as no value. Values of the
 * wrong kind are described by unexpected_value_text, and the path readers add a NUL check on top
 * of the string readers.
 */
#include "core/argument_readers.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace halbor::core {
namespace {

constexpr std::string_view kNulInPath = "a path cannot contain a NUL character";

std::string rejection(std::string_view command, std::string_view key, std::string_view detail) {
  // The key comes before the command in the text, although the parameters come in the other order:
  // command "greet", key "name" and detail "x" give "invalid args `name` for command `greet`: x".
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

// A float written the way the reader's messages show it: shortest digits, never an
// exponent, always with a decimal point when finite.
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];
  // With a format and no precision, to_chars writes the shortest digits that read back to the same
  // double, in positional form. A whole value then gets ".0": 3.0 gives "3.0", 1e20 gives
  // "100000000000000000000.0", and 2.5 stays "2.5".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// A string quoted and escaped as a debug rendering shows it.
std::string quoted(const std::string& value) {
  std::string out = "\"";
  // Bytes are walked as unsigned char so bytes from 0x80 up compare as large values. They fall to
  // the default branch and are copied unchanged, so UTF-8 text passes through as is.
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

// The member, none when absent; a payload that is not an object has no members.
const Json* member(const Json& payload, std::string_view key) {
  // An array, a string or any other non-object payload finds nothing, so a required key reads as
  // missing and an optional one as absent.
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

// Missing or bytes payload handling shared by the required readers.
std::expected<const Json*, std::string> required_member(std::string_view command,
                                                        std::string_view key,
                                                        const Payload& payload) {
  // The bytes check comes first, so std::get<Json> below is only reached when the payload holds
  // Json.
  if (std::holds_alternative<RawBytes>(payload)) {
    return std::unexpected(rejection(
        command, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key)));
  }
  const Json* value = member(std::get<Json>(payload), key);
  if (value == nullptr) {
    return std::unexpected(
        rejection(command, key, fmt::format("command {} missing required key {}", command, key)));
  }
  return value;
}

}  // namespace

std::string unexpected_value_text(const Json& value, std::string_view expected) {
  std::string found;
  // Signed and unsigned integers both read as "integer", and any kind not listed is called
  // "bytes". The string a<tab>b checked against "a boolean" gives: invalid type: string "a\tb",
  // expected a boolean.
  switch (value.type()) {
    case Json::value_t::null:
      found = "null";
      break;
    case Json::value_t::boolean:
      found = fmt::format("boolean `{}`", value.get<bool>());
      break;
    case Json::value_t::number_integer:
      found = fmt::format("integer `{}`", value.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      found = fmt::format("integer `{}`", value.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      found = fmt::format("floating point `{}`", float_text(value.get<double>()));
      break;
    case Json::value_t::string:
      found = "string " + quoted(value.get<std::string>());
      break;
    case Json::value_t::array:
      found = "sequence";
      break;
    case Json::value_t::object:
      found = "map";
      break;
    default:
      found = "bytes";
      break;
  }
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::expected<std::string, std::string> read_string(std::string_view command, std::string_view key,
                                                    const Payload& payload) {
  auto value = required_member(command, key, payload);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) {
    return std::unexpected(rejection(command, key, unexpected_value_text(**value, "a string")));
  }
  return (*value)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> read_optional_string(
    std::string_view command, std::string_view key, const Payload& payload) {
  // This check is done here and not through required_member, because an absent key is no error for
  // an optional argument; a bytes payload is still refused.
  if (std::holds_alternative<RawBytes>(payload)) {
    return std::unexpected(rejection(
        command, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key)));
  }
  const Json* value = member(std::get<Json>(payload), key);
  // A null member counts as absent, so {"k": null} and {} both give an empty optional, while {"k":
  // 5} is refused.
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) {
    return std::unexpected(rejection(command, key, unexpected_value_text(*value, "a string")));
  }
  return std::optional<std::string>(value->get<std::string>());
}

std::expected<std::string, std::string> read_path(std::string_view command, std::string_view key,
                                                  const Payload& payload) {
  auto value = read_string(command, key, payload);
  // The NUL check runs only on a string that was read; a read_string rejection passes through
  // unchanged, so a missing key is reported as missing, not as a bad path.
  if (value && value->find('\0') != std::string::npos) {
    return std::unexpected(rejection(command, key, kNulInPath));
  }
  return value;
}

std::expected<std::optional<std::string>, std::string> read_optional_path(std::string_view command,
                                                                          std::string_view key,
                                                                          const Payload& payload) {
  auto value = read_optional_string(command, key, payload);
  if (value && *value && (*value)->find('\0') != std::string::npos) {
    return std::unexpected(rejection(command, key, kNulInPath));
  }
  return value;
}

std::expected<bool, std::string> read_bool(std::string_view command, std::string_view key,
                                           const Payload& payload) {
  auto value = required_member(command, key, payload);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) {
    return std::unexpected(rejection(command, key, unexpected_value_text(**value, "a boolean")));
  }
  return (*value)->get<bool>();
}

std::expected<std::uint16_t, std::string> read_u16(std::string_view command, std::string_view key,
                                                   const Payload& payload) {
  auto value = required_member(command, key, payload);
  if (!value) return std::unexpected(value.error());
  const Json& v = **value;
  // Both integer kinds are accepted and range-checked. 65535 reads; 65536 is refused as "invalid
  // value: integer `65536`, expected u16", and in the signed branch -1 is refused the same way.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= 65535) return static_cast<std::uint16_t>(n);
    return std::unexpected(
        rejection(command, key, fmt::format("invalid value: integer `{}`, expected u16", n)));
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0 && n <= 65535) return static_cast<std::uint16_t>(n);
    return std::unexpected(
        rejection(command, key, fmt::format("invalid value: integer `{}`, expected u16", n)));
  }
  // Anything else, a float such as 80.0 included, is a type error: "invalid type: floating point
  // `80.0`, expected u16".
  return std::unexpected(rejection(command, key, unexpected_value_text(v, "u16")));
}

}  // namespace halbor::core
