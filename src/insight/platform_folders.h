#pragma once

#include <filesystem>

namespace halbor::insight {

// The platform folders a project has, which decide the run targets it can use.
struct PlatformFolders {
  bool android = false;
  bool web = false;
  bool windows = false;
  bool linux = false;
  bool macos = false;
  bool ios = false;
};

// Which platform folders `project` holds; a file of such a name is no folder. Blocking.
PlatformFolders probe_platform_folders(const std::filesystem::path& project);

}  // namespace halbor::insight
