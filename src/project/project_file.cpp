#include "project/project_file.h"

#include <system_error>

#include "core/text.h"
#include "platform/directory.h"
#include "platform/file_io.h"
#include "platform/os_error.h"

namespace halbor::project {

std::expected<std::string, ReadError> read_text_file(const std::filesystem::path& path) {
  const auto status = platform::file_status(path);
  if (!status) {
    const ReadFailure kind = status.error().kind() == platform::OsErrorKind::NotFound
                                 ? ReadFailure::Missing
                                 : ReadFailure::Unreadable;
    return std::unexpected(ReadError{kind, status.error().text()});
  }
  if (status->kind == platform::FileKind::Folder) {
    return std::unexpected(
        ReadError{ReadFailure::NotRegular,
                  platform::OsError::of_kind(platform::OsErrorKind::IsFolder, "read").text()});
  }
  // Opening a pipe would wait for a writer and a device such as /dev/zero never ends.
  if (status->kind != platform::FileKind::Regular) {
    return std::unexpected(ReadError{ReadFailure::NotRegular, "not a regular file"});
  }
  // Opened without waiting and checked again on the open file, so a name swapped for a pipe
  // between the two checks still cannot block.
  auto bytes = platform::read_regular_file(path, kMaxProjectFileBytes);
  if (!bytes) {
    switch (bytes.error().kind()) {
      case platform::OsErrorKind::NotFound:
        return std::unexpected(ReadError{ReadFailure::Missing, bytes.error().text()});
      case platform::OsErrorKind::NotRegular:
        return std::unexpected(ReadError{ReadFailure::NotRegular, "not a regular file"});
      case platform::OsErrorKind::TooLarge:
        return std::unexpected(ReadError{ReadFailure::TooLarge, "file is larger than 32 MiB"});
      default:
        return std::unexpected(ReadError{ReadFailure::Unreadable, bytes.error().text()});
    }
  }
  if (!core::is_valid_utf8(*bytes)) {
    return std::unexpected(ReadError{ReadFailure::NotUtf8, "stream did not contain valid UTF-8"});
  }
  return std::move(*bytes);
}

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace halbor::project
