#pragma once

#include <string_view>

namespace halbor::doctor {

// Whether lower-cased output text refers to the package `name` as a package: in a library
// URI ("package:NAME/") or as a pub cache folder (a slash or backslash, then "NAME-" and a
// digit, as in ".../hosted/pub.dev/get-4.6.5/lib/..."). A bare occurrence inside other
// words ("target", "getter", "unarchive") is no reference.
bool mentions_package(std::string_view lowered_text, std::string_view name);

}  // namespace halbor::doctor
