/*
 * Matches window labels and URLs against patterns with an optional trailing "*", and checks
 * whether a window may call an operation.
 */
#include "host/app_context.h"

#include <algorithm>

namespace halbor::host {
namespace {

// Only a final "*" is special, so "*" alone matches everything and a "*" elsewhere is literal.
bool matches_pattern(std::string_view pattern, std::string_view text) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return text.starts_with(pattern);
  }
  return text == pattern;
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
  return matches_pattern(pattern, label);
}

// The label may match any pattern, but the operation must equal a listed name exactly.
bool operation_allowed(const WindowCapability& capability, std::string_view label,
                       std::string_view operation) {
  const bool window_covered = std::ranges::any_of(
      capability.windows,
      [&](const std::string& pattern) { return label_matches(pattern, label); });
  return window_covered &&
         std::ranges::find(capability.operations, operation) != capability.operations.end();
}

bool url_in_scope(const std::vector<std::string>& scope, std::string_view url) {
  return std::ranges::any_of(
      scope, [&](const std::string& pattern) { return matches_pattern(pattern, url); });
}

}  // namespace halbor::host
