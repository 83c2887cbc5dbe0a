/*
 * Parses version labels into VersionTriple: major and minor must be plain decimal numbers, while
 * the patch is read loosely as the leading digits of the third dot-separated part.
 */
#include "doctor/version_triple.h"

#include <limits>

#include "core/text.h"

namespace halbor::doctor {

// A uint64 accumulator is checked after every digit, so values past 4294967295 give none and the
// accumulator itself cannot overflow.
std::optional<std::uint32_t> parse_version_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<VersionTriple> parse_version_triple(std::string_view text) {
  text = core::trim(text);
  while (text.starts_with('v')) text.remove_prefix(1);

  const std::size_t first_dot = text.find('.');
  if (first_dot == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(first_dot + 1);
  const std::size_t second_dot = rest.find('.');

  auto major = parse_version_number(text.substr(0, first_dot));
  // With no second dot, npos makes minor the whole rest: "7.4" gives minor 4 and patch 0, but
  // "3.2-beta" gives none.
  auto minor = parse_version_number(rest.substr(0, second_dot));
  if (!major || !minor) return std::nullopt;

  std::uint32_t patch = 0;
  if (second_dot != std::string_view::npos) {
    std::string_view third = rest.substr(second_dot + 1);
    third = third.substr(0, third.find('.'));
    std::size_t digits = 0;
    while (digits < third.size() && third[digits] >= '0' && third[digits] <= '9') ++digits;
    patch = parse_version_number(third.substr(0, digits)).value_or(0);
  }
  return VersionTriple{*major, *minor, patch};
}

}  // namespace halbor::doctor
