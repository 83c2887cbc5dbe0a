/*
 * Reads file metadata and lists folders through the Win32 find and handle APIs. file_status and
 * DirectoryListing::identity both go through information, which opens the path, reads its handle
 * information and marks non-disk objects as devices. kind_of turns those attributes into a kind,
 * and identity_of turns them into a volume-plus-index identity. DirectoryListing::open checks that
 * the path is a folder, starts a find over folder\* and holds the first result as pending. next
 * hands out that pending entry before asking FindNextFileW for more, and reports links with the
 * kind of what they name.
 */
#include "platform/directory.h"

#include <string>

#include "platform/win32/support.h"

namespace halbor::platform {
namespace {

FileKind kind_of(DWORD attributes) {
  // The folder bit is tested first, so a folder flagged as a device by information still counts as
  // a folder.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::Other;
  return FileKind::Regular;
}

std::optional<BY_HANDLE_FILE_INFORMATION> information(const std::filesystem::path& path,
                                                      OsError* error) {
  UniqueHandle handle = win32::open_for_metadata(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !::GetFileInformationByHandle(win32::as_handle(handle.get()), &info)) {
    if (error != nullptr) *error = last_os_error("open");
    return std::nullopt;
  }
  // Pipes, consoles and other non-disk objects get the device bit, so kind_of reports them as
  // Other.
  if (::GetFileType(win32::as_handle(handle.get())) != FILE_TYPE_DISK) {
    info.dwFileAttributes |= FILE_ATTRIBUTE_DEVICE;
  }
  return info;
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  // The 64-bit file index is the high word shifted above the low one: high 1 and low 5 give
  // 0x100000005.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

std::expected<FileStatus, OsError> file_status(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected(OsError{ERROR_FILE_NOT_FOUND, "open"});
  OsError error;
  auto info = information(path, &error);
  if (!info) return std::unexpected(std::move(error));
  return FileStatus{kind_of(info->dwFileAttributes), identity_of(*info)};
}

struct DirectoryListing::State {
  ~State() {
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
  }
  std::filesystem::path folder;
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // `data` holds an entry not yet given
  std::string name;
};

DirectoryListing::DirectoryListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryListing::DirectoryListing(DirectoryListing&&) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&&) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

std::expected<DirectoryListing, OsError> DirectoryListing::open(
    const std::filesystem::path& folder) {
  auto state = std::make_unique<State>();
  state->folder = folder;
  // A file is no folder to list: the search below would list the file itself.
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error("open"));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(OsError{ERROR_DIRECTORY, "open"});
  }
  std::wstring pattern = folder.native();
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
    pattern.push_back(L'\\');
  pattern.push_back(L'*');
  state->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (state->find == INVALID_HANDLE_VALUE) {
    // An empty search (ERROR_FILE_NOT_FOUND) still yields a listing; find stays invalid, so next
    // returns no entry at once.
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) return std::unexpected(last_os_error("open"));
  } else {
    state->pending = true;
  }
  return DirectoryListing(std::move(state));
}

std::optional<FileIdentity> DirectoryListing::identity() const {
  // The folder is reopened by path on each call, and an unreadable folder gives no identity rather
  // than an error.
  auto info = information(state_->folder, nullptr);
  if (!info) return std::nullopt;
  return identity_of(*info);
}

std::expected<std::optional<DirectoryEntry>, OsError> DirectoryListing::next() {
  for (;;) {
    if (!state_->pending) {
      if (state_->find == INVALID_HANDLE_VALUE) return std::nullopt;
      if (!::FindNextFileW(state_->find, &state_->data)) {
        if (::GetLastError() == ERROR_NO_MORE_FILES) return std::nullopt;
        return std::unexpected(last_os_error("FindNextFileW"));
      }
    }
    state_->pending = false;
    const std::wstring_view wide(state_->data.cFileName);
    // The find API reports . and .., which are skipped before the loop reads on.
    if (wide == L"." || wide == L"..") continue;
    state_->name = win32::narrow(wide);
    DirectoryEntry result;
    result.name = state_->name;
    const DWORD attributes = state_->data.dwFileAttributes;
    // Only symbolic links and mount points count as links; their reparse tag sits in dwReserved0.
    // Other reparse points are described by their own attributes.
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      (state_->data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                       state_->data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    if (!link) {
      result.kind = kind_of(attributes);
      return result;
    }
    result.is_link = true;
    // A link's kind is that of what it names; when that cannot be opened, result.kind keeps
    // DirectoryEntry's default.
    if (auto info = information(state_->folder / std::filesystem::path(wide), nullptr)) {
      result.kind = kind_of(info->dwFileAttributes);
    }
    return result;
  }
}

}  // namespace halbor::platform
