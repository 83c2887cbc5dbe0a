/*
 * Reads the version and channel from `flutter --version` output. Detection gets optional fields
 * through version_of and channel_of, while the doctor's labels fall back to "Unknown". The version
 * is cut at the first spaced bullet of the first line. Detection finds the channel with a regex,
 * and the doctor with plain lower-cased substring searches.
 */
#include "project/flutter_version.h"

#include <array>

#include <fmt/format.h>

#include "core/regex.h"
#include "core/text.h"

namespace halbor::project {
namespace {

constexpr std::array<std::string_view, 5> kChannels = {"stable", "beta", "dev", "master", "main"};

const std::string& spaced_bullet() {
  // Built on the first call. The spaces around the bullet keep a bullet inside a word from cutting
  // the line.
  static const std::string kSpaced = fmt::format(" {} ", kFlutterBullet);
  return kSpaced;
}

std::optional<std::string> version_of(std::string_view output) {
  const std::string_view first = core::trim(core::first_line(output));
  if (first.empty()) return std::nullopt;
  // Without a bullet, find gives npos and substr keeps the whole line. "Flutter 3.24.3 • channel
  // stable" gives "Flutter 3.24.3".
  return std::string(first.substr(0, first.find(spaced_bullet())));
}

std::optional<std::string> channel_of(std::string_view output) {
  // The name runs up to whitespace or a bullet, and only the first match counts. "channel unknown"
  // yields "unknown", which is not in kChannels, so there is no channel.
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

std::string flutter_version_label(std::string_view output) {
  const std::string_view line = core::trim(core::first_line(output));
  if (line.empty()) return "Unknown";
  return std::string(core::trim(line.substr(0, line.find(spaced_bullet()))));
}

std::string flutter_channel_label(std::string_view output) {
  const std::string lowered = core::to_lower_unicode(output);
  // The names are tried in this order, so output holding both "channel stable" and "• beta" gives
  // "stable". "main" is not among them.
  for (const char* name : {"stable", "beta", "dev", "master"}) {
    if (lowered.find(fmt::format("channel {}", name)) != std::string::npos ||
        lowered.find(fmt::format("{} {}", kFlutterBullet, name)) != std::string::npos) {
      return name;
    }
  }
  return "Unknown";
}

}  // namespace halbor::project
