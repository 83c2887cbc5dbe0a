/*
 * Fills each PlatformFolders flag from one directory check on the same-named subfolder of project.
 * No flag depends on another, and nothing inside the folders is read.
 */
#include "insight/platform_folders.h"

#include "platform/file_system.h"

namespace halbor::insight {

PlatformFolders probe_platform_folders(const std::filesystem::path& project) {
  PlatformFolders folders;
  folders.android = platform::is_directory(project / "android");
  folders.web = platform::is_directory(project / "web");
  folders.windows = platform::is_directory(project / "windows");
  folders.linux = platform::is_directory(project / "linux");
  folders.macos = platform::is_directory(project / "macos");
  folders.ios = platform::is_directory(project / "ios");
  return folders;
}

}  // namespace halbor::insight
