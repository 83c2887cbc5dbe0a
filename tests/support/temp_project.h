#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halbor::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes. path() is canonical, so answers that canonicalise compare equal.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder as UTF-8 text.
  std::string str() const;

  // Writes a file below the folder (parents created) and gives its path.
  std::filesystem::path write(std::string_view relative, std::string_view content) const;
  // Writes an executable script (mode 0755).
  std::filesystem::path write_executable(std::string_view relative, std::string_view content) const;
  std::filesystem::path mkdir(std::string_view relative) const;
  // The file's bytes; none when it cannot be read.
  std::optional<std::string> read(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

// Sets (or, with none, unsets) an environment variable for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Makes `folder` the process's current folder for the object's lifetime.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace halbor::testing
