#pragma once

// The Flutter tool's text about itself. Detection and the doctor read `flutter --version`
// with different rules, both kept here side by side.

#include <optional>
#include <string>
#include <string_view>

namespace halbor::project {

// The column separator of the Flutter tool's tables and version lines (U+2022).
inline constexpr std::string_view kFlutterBullet = "\u2022";

// What detection reads from `flutter --version`.
struct FlutterVersion {
  // The first line's text before its first " • " ("Flutter 3.24.3"), or the whole trimmed
  // line when it has none; none when the first line is blank.
  std::optional<std::string> version;
  // "stable", "beta", "dev", "master" or "main" when the text names one of them after the
  // word "channel"; none otherwise (also for "channel unknown").
  std::optional<std::string> channel;
};

FlutterVersion read_flutter_version(std::string_view output);

// The doctor's version line: the first line trimmed, up to its first " • ", trimmed again;
// "Unknown" when the first line is blank.
std::string flutter_version_label(std::string_view output);

// The doctor's channel: the first of "stable", "beta", "dev", "master" for which the
// lower-cased output holds "channel {name}" or "• {name}"; "Unknown" when none does.
std::string flutter_channel_label(std::string_view output);

}  // namespace halbor::project
