#pragma once

// The SDK constraints of pubspec.yaml against the installed Flutter and Dart.

#include <optional>
#include <string_view>

#include "doctor/version_triple.h"

namespace halbor::doctor {

// The first word of a label with three dot-separated numeric parts ("3.16.0", "3.2.0-beta");
// none when there is no such word.
std::optional<std::string_view> find_version_word(std::string_view label);

// Whether a pub-style constraint ("^3.10.0", ">=2.17.0 <4.0.0", "a || b", "any") admits the
// installed version. Tokens that cannot be read are ignored.
bool sdk_constraint_allows(std::string_view constraint, const VersionTriple& installed);

}  // namespace halbor::doctor
