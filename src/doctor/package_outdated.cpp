/*
 * Runs `flutter pub outdated --json` through the shared listing runner and picks from its JSON the
 * version to offer for one package. outdated_candidate stops at the first entry whose name matches
 * exactly and prefers its upgradable version over resolvable. Malformed or missing parts give no
 * value rather than an error.
 */
#include "doctor/package_outdated.h"

#include "core/text.h"
#include "doctor/pub_listing.h"

namespace halbor::doctor {
namespace {

// Gives the trimmed element[member].version. A missing or non-object member, a non-string version
// or a blank version all give nullopt.
std::optional<std::string> listed_version(const core::Json& element, const char* member) {
  const auto entry = element.find(member);
  if (entry == element.end() || !entry->is_object()) return std::nullopt;
  const auto version = entry->find("version");
  if (version == entry->end() || !version->is_string()) return std::nullopt;
  const std::string_view trimmed = core::trim(version->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

core::Json run_pub_outdated(const std::filesystem::path& project) {
  static constexpr PubListingTexts kTexts{
      "[Doctor] Flutter SDK not found while checking outdated packages.\n",
      "[Doctor] Failed to execute flutter pub outdated: ",
      "[Doctor] Failed to parse flutter pub outdated JSON: ", false};
  return run_pub_listing(project, {"pub", "outdated", "--json"}, kTexts);
}

std::optional<std::string> outdated_candidate(const core::Json& outdated,
                                              std::string_view package) {
  if (!outdated.is_object()) return std::nullopt;
  const auto packages = outdated.find("packages");
  if (packages == outdated.end() || !packages->is_array()) return std::nullopt;
  for (const auto& element : *packages) {
    if (!element.is_object()) continue;
    const auto name = element.find("package");
    if (name == element.end() || !name->is_string() ||
        name->get_ref<const std::string&>() != package) {
      continue;
    }
    // An upgradable entry without a usable version falls back to resolvable; either way, later
    // entries are not searched.
    if (auto version = listed_version(element, "upgradable")) return version;
    return listed_version(element, "resolvable");
  }
  return std::nullopt;
}

}  // namespace halbor::doctor
