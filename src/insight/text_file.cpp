#include "insight/text_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/text.h"

namespace halbor::insight {

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  // Opening a pipe or a terminal device would wait for a writer, and a device such as
  // /dev/zero never ends, so only regular files are read.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || !core::is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace halbor::insight
