#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halbor::insight {

// What `flutter --version` says about the SDK.
struct FlutterVersion {
  // The first line's text before its first " • " ("Flutter 3.24.3"), or the whole trimmed
  // line when it has none; none when the first line is blank.
  std::optional<std::string> version;
  // "stable", "beta", "dev", "master" or "main" when the text names one of them after the
  // word "channel"; none otherwise (also for "channel unknown").
  std::optional<std::string> channel;
};

FlutterVersion read_flutter_version(std::string_view output);

}  // namespace halbor::insight
