// Fuzz target over the doctor's readers of project files: the YAML reader with the lock and
// manifest walks, the Gradle scans and the version and constraint parsers. Any input must
// give an answer without crashing, hanging or leaking, and a lock read the quick way must
// read as the YAML reader reads it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "core/text.h"
#include "core/yaml.h"
#include "doctor/analysis_steps.h"
#include "doctor/android_gradle.h"
#include "doctor/dependency_lock.h"
#include "doctor/sdk_requirements.h"
#include "doctor/version_triple.h"
#include "project/gradle_files.h"
#include "project/pub_lock.h"
#include "project/pub_manifest.h"

using namespace halbor;

namespace {

const std::filesystem::path& scratch_project() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("halbor-fuzz-doctor-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "pubspec.yaml") << "name: app\ndependencies:\n  http: ^1.0.0\n"
                                           "dependency_overrides:\n  meta: any\n";
    std::atexit([] { std::filesystem::remove_all(scratch_project()); });
    return dir;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto document = core::parse_yaml(input);
  if (document) (void)doctor::collect_declared_dependencies(*document);
  if (const auto quick = project::read_pub_lock_text(input)) {
    if (!document || project::pub_lock_content(*document) != *quick) std::abort();
  }
  const std::filesystem::path& folder = scratch_project();
  std::ofstream(folder / "pubspec.lock", std::ios::binary | std::ios::trunc) << input;
  const project::PubProject pub = project::read_pub_project(folder);
  doctor::IssueList issues;
  doctor::check_dependency_lock(pub, issues);
  (void)doctor::read_lock_versions(pub.lock);
  (void)project::strip_gradle_comments(input);
  (void)project::strip_properties_comments(input);

  for (std::string_view key : {"compileSdk", "minSdkVersion", "sourceCompatibility"}) {
    (void)doctor::read_gradle_value(input, key);
  }
  (void)doctor::read_gradle_wrapper_version(input);
  (void)doctor::find_agp_version(input, input, input);

  for (std::string_view line : core::split_lines(input)) {
    (void)doctor::parse_version_triple(line);
    (void)doctor::find_version_word(line);
    (void)doctor::sdk_constraint_allows(line, doctor::VersionTriple{3, 16, 0});
    (void)doctor::sdk_constraint_allows(line, doctor::VersionTriple{4294967295u, 0, 4294967295u});
  }
  return 0;
}
