#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace halbor::doctor {

// A version as major, minor and patch, compared in that order.
struct VersionTriple {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const VersionTriple&) const = default;
};

// "8.11.1", "7.4" (patch 0), "1.8.0_292" and "8.11.1-rc1" (the leading digits of the third
// part), "v2.0.0" (lower-case v prefixes dropped). None for fewer than two parts or when major
// or minor is not a decimal number that fits 32 bits.
std::optional<VersionTriple> parse_version_triple(std::string_view text);

// An optional "+" and then one or more ASCII digits, at most 4294967295.
std::optional<std::uint32_t> parse_version_number(std::string_view text);

}  // namespace halbor::doctor
