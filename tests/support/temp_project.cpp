/*
 * Makes and removes test scratch folders and restores environment variables and the current folder
 * when a scope ends. Each platform has its own way to make a uniquely named folder and to set or
 * unset a variable. TempDir canonicalises its folder once, in the constructor. Its file helpers
 * join the relative text below that folder and turn separators native before touching the disk.
 */
#include "support/temp_project.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/path_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace halbor::testing {

namespace {

#ifdef _WIN32
std::filesystem::path make_temp_folder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("halbor-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(folder)) return folder;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

void set_variable(const std::string& name, const std::optional<std::string>& value) {
  // Both the C runtime's copy and the process's own, which child processes get.
  (void)::_putenv_s(name.c_str(), value ? value->c_str() : "");
  ::SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
}
#else
std::filesystem::path make_temp_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "halbor-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so afterwards the string names the folder it created.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void set_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
#endif

}  // namespace

// Canonicalising resolves links in the system's temporary path, so paths built from path() equal
// the canonical paths that answers give.
TempDir::TempDir() { path_ = std::filesystem::canonical(make_temp_folder()); }

std::string TempDir::str() const { return platform::path_string(path_); }

TempDir::~TempDir() {
  std::error_code ignored;
#ifdef _WIN32
  // Windows deletes no read-only file: tests leave some behind on purpose.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Owner write is added to every entry so remove_all can delete files that tests made
    // read-only. Errors are ignored so cleanup never throws from the destructor.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
  }
#endif
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const {
  // make_preferred turns '/' into the native separator, so one relative text serves both systems.
  const std::filesystem::path file = (path_ / platform::path_from_text(relative)).make_preferred();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The stream state after writing also reflects a failed open, so either failure throws.
  if (!out) throw std::runtime_error("cannot write " + platform::path_string(file));
  return file;
}

std::filesystem::path TempDir::write_executable(std::string_view relative,
                                                std::string_view content) const {
  const std::filesystem::path file = write(relative, content);
  // 0755 replaces the whole mode: the owner may read, write and run the file, everyone else may
  // read and run it.
  std::filesystem::permissions(file, std::filesystem::perms(0755));
  return file;
}

std::filesystem::path TempDir::mkdir(std::string_view relative) const {
  const std::filesystem::path folder =
      (path_ / platform::path_from_text(relative)).make_preferred();
  std::filesystem::create_directories(folder);
  return folder;
}

std::optional<std::string> TempDir::read(std::string_view relative) const {
  std::ifstream in((path_ / platform::path_from_text(relative)).make_preferred(), std::ios::binary);
  // A missing or unreadable file gives nullopt rather than an exception.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // A null getenv leaves previous_ empty, so the destructor unsets the variable rather than
  // setting it to an empty value.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_variable(name_, previous_); }

ScopedCurrentFolder::ScopedCurrentFolder(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  std::error_code ignored;
  // Errors are ignored so the destructor does not throw, for example when the old folder no longer
  // exists.
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace halbor::testing
