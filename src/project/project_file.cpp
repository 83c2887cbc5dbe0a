#include "project/project_file.h"

#include <cerrno>
#include <system_error>

#include "core/text.h"
#include "platform/file_io.h"
#include "platform/os_error.h"

namespace halbor::project {

std::expected<std::string, ReadError> read_text_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) {
    const ReadFailure kind = error == std::errc::no_such_file_or_directory
                                 ? ReadFailure::Missing
                                 : ReadFailure::Unreadable;
    return std::unexpected(ReadError{kind, platform::os_error_text(error.value())});
  }
  if (std::filesystem::is_directory(status)) {
    return std::unexpected(ReadError{ReadFailure::NotRegular, platform::os_error_text(EISDIR)});
  }
  // Opening a pipe would wait for a writer and a device such as /dev/zero never ends.
  if (!std::filesystem::is_regular_file(status)) {
    return std::unexpected(ReadError{ReadFailure::NotRegular, "not a regular file"});
  }
  // Opened without waiting and checked again on the open file, so a name swapped for a pipe
  // between the two checks still cannot block.
  auto bytes = platform::read_regular_file(path, kMaxProjectFileBytes);
  if (!bytes) {
    switch (bytes.error().code) {
      case ENOENT:
        return std::unexpected(ReadError{ReadFailure::Missing, bytes.error().text()});
      case EINVAL:
        return std::unexpected(ReadError{ReadFailure::NotRegular, "not a regular file"});
      case EFBIG:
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
