#pragma once

// Plain text scans of a Flutter project's Android Gradle scripts: values written literally in
// them, nothing that a script computes.

#include <optional>
#include <string>
#include <string_view>

namespace halbor::doctor {

// The lowest Android Gradle Plugin version the workbench accepts.
inline constexpr std::string_view kMinimumAgpVersion = "8.11.1";

// The value after "key =", "key=" or "key " on the first line that has one, with quotes and
// trailing commas and semicolons removed; comment lines skipped.
std::optional<std::string> read_gradle_value(std::string_view script, std::string_view key);

// "8.3" from a distributionUrl naming gradle-8.3-all.zip (or -bin, -src).
std::optional<std::string> read_gradle_wrapper_version(std::string_view properties);

// The AGP version from a classpath artifact or a com.android.application plugin line.
std::optional<std::string> find_agp_version(std::string_view settings_script,
                                            std::string_view root_script,
                                            std::string_view app_script);

// The quoted version of `java -version` (the java found on PATH); none when it prints none.
// Blocks until java ends.
std::optional<std::string> read_java_version();

}  // namespace halbor::doctor
