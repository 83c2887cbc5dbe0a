/*
 * Extracts a version label and a channel name from flutter --version output. version_of reads only
 * the first line, channel_of searches the whole text, and read_flutter_version combines the two.
 */
#include "insight/flutter_version.h"

#include <array>

#include "core/regex.h"
#include "core/text.h"

namespace halbor::insight {
namespace {

constexpr std::string_view kBullet = " \u2022 ";
constexpr std::array<std::string_view, 5> kChannels = {"stable", "beta", "dev", "master", "main"};

std::optional<std::string> version_of(std::string_view output) {
  auto lines = core::split_lines(output);
  if (lines.empty()) return std::nullopt;
  std::string_view first = core::trim(lines.front());
  if (first.empty()) return std::nullopt;
  // Only the first separator counts, so anything after it on the line is dropped.
  if (auto bullet = first.find(kBullet); bullet != std::string_view::npos) {
    return std::string(first.substr(0, bullet));
  }
  return std::string(first);
}

std::optional<std::string> channel_of(std::string_view output) {
  // Compiled once, on first use. The captured name stops at whitespace or a bullet.
  static const core::Regex kChannel = *core::Regex::compile(R"(\bchannel\s+([^\s•]+))");
  auto match = kChannel.find(output);
  if (!match) return std::nullopt;
  auto name = match->group(output, 1);
  for (std::string_view channel : kChannels) {
    if (name == channel) return std::string(channel);
  }
  return std::nullopt;
}

}  // namespace

FlutterVersion read_flutter_version(std::string_view output) {
  return FlutterVersion{version_of(output), channel_of(output)};
}

}  // namespace halbor::insight
