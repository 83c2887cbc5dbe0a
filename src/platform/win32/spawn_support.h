#pragma once

// What the process and pseudo-console facilities share to start a program.

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/win32/support.h"

namespace halbor::platform::win32 {

// A bare name (no folder in it), ".exe" added when it has no extension, looked for in the
// workbench's own folder, the system folder, the Windows folder and then the folders of
// `path_value`, never the current folder. A path with a folder is taken as it is.
std::expected<std::filesystem::path, OsError> find_program(const std::filesystem::path& program,
                                                           const std::wstring& path_value);

// The command line that starts `program` with `args`: a batch file (".bat", ".cmd") through
// the command interpreter of the system folder, with each argument quoted for it; any other
// program with its arguments quoted as the C runtime reads them. Fails, so that nothing
// starts, for a batch file that is not there or an argument the interpreter cannot be handed
// safely.
struct CommandLine {
  std::filesystem::path application;
  std::wstring text;
};
std::expected<CommandLine, OsError> command_line(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args);

// An environment as name and value pairs; names compare without regard to case.
using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// The workbench's own environment.
Environment own_environment();
// Sets `name` to `value`, replacing a variable of the same name (the new name's case kept).
void set_variable(Environment& environment, std::wstring name, std::wstring value);
// The value of `name`, when set.
std::optional<std::wstring> find_variable(const Environment& environment, std::wstring_view name);
// The block CreateProcessW takes, ordered by the lower-cased names.
std::wstring environment_block(Environment environment);

// Sets `changes` in `environment`, then finds `program` on its path and gives the command line
// that starts it with `args`: what every spawn prepares before it starts anything.
std::expected<CommandLine, OsError> prepare_launch(
    Environment& environment, const std::filesystem::path& program,
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& changes);

// A job that holds a started process and everything it starts; when `kill_on_close`, the
// job's processes end when the last handle to it closes (the workbench's ends with it).
std::expected<UniqueHandle, OsError> create_job(bool kill_on_close);

}  // namespace halbor::platform::win32
