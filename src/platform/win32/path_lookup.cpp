/*
 * Finds every file that a bare command name resolves to along PATH. In each absolute folder, in
 * PATH order, it tries the name as given and then with each PATHEXT suffix.
 */
#include "platform/path_lookup.h"

#include "platform/win32/support.h"

namespace halbor::platform {
namespace {

std::vector<std::wstring> split(const std::wstring& list) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  // The <= lets the part after a trailing ';' be read. Empty parts are dropped and quotes are
  // stripped, so a;;"b"; gives a and b.
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring part = list.substr(start, end - start);
    // A folder may be quoted in PATH.
    if (part.size() >= 2 && part.front() == L'"' && part.back() == L'"') {
      part = part.substr(1, part.size() - 2);
    }
    if (!part.empty()) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool is_absolute(const std::wstring& folder) {
  // Only a drive with a slash or a double-slash share counts, so the caller skips relative PATH
  // entries.
  const bool drive =
      folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
  const bool share = folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
                     (folder[1] == L'\\' || folder[1] == L'/');
  return drive || share;
}

// The file at `candidate` by the name the folder lists it under (as `where` prints it).
std::optional<std::filesystem::path> listed_file(const std::filesystem::path& candidate) {
  WIN32_FIND_DATAW data;
  const HANDLE find = ::FindFirstFileW(candidate.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(find);
  // A folder that matches the name is not a program.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return candidate.parent_path() / data.cFileName;
}

}  // namespace

std::vector<std::filesystem::path> find_all_on_path(std::string_view name) {
  std::vector<std::filesystem::path> found;
  // Names with separators, a drive colon or wildcards are not looked up.
  if (name.empty() || name.find_first_of("/\\:*?") != std::string_view::npos) return found;
  const std::wstring wide_name = win32::widen(name);
  const auto path = win32::get_env_wide(L"PATH");
  if (!path) return found;
  const std::wstring extensions =
      win32::get_env_wide(L"PATHEXT")
          .value_or(L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
  const std::vector<std::wstring> suffixes = split(extensions);
  for (const std::wstring& folder : split(*path)) {
    if (!is_absolute(folder)) continue;
    const std::filesystem::path base(folder);
    // For git in C:\bin with PATHEXT .EXE;.CMD, the candidates C:\bin\git, git.EXE and git.CMD are
    // tried in that order.
    if (auto file = listed_file(base / wide_name)) found.push_back(*std::move(file));
    for (const std::wstring& suffix : suffixes) {
      if (auto file = listed_file(base / (wide_name + suffix))) found.push_back(*std::move(file));
    }
  }
  return found;
}

}  // namespace halbor::platform
