#include "platform/win32/spawn_support.h"

#include <algorithm>
#include <cwctype>

namespace halbor::platform::win32 {
namespace {

std::wstring lower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

bool is_batch(const std::filesystem::path& program) {
  const std::wstring extension = lower(program.extension().native());
  return extension == L".bat" || extension == L".cmd";
}

// One argument as the C runtime's parser reads it back: quoted when empty or holding blanks
// or quotes; backslashes doubled where they precede a quote.
void append_quoted(std::wstring& line, std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line.append(arg);
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

// One argument for the command interpreter, always in quotes, so that none of & | < > ^ ( )
// acts. A quote, a line break or a NUL cannot be handed over safely, nor a "%": the
// interpreter expands variables even inside quotes, and a value could close the quotes.
bool append_batch_argument(std::wstring& line, std::wstring_view arg) {
  if (arg.find_first_of(std::wstring_view(L"\"%\r\n\0", 5)) != std::wstring_view::npos) {
    return false;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    backslashes = c == L'\\' ? backslashes + 1 : 0;
    line.push_back(c);
  }
  // The launcher hands its arguments on to a program whose parser would read a backslash
  // before the closing quote as escaping it.
  line.append(backslashes, L'\\');
  line.push_back(L'"');
  return true;
}

bool exists_as_file(const std::filesystem::path& path) { return is_existing_file(path); }

}  // namespace

std::expected<std::filesystem::path, OsError> find_program(const std::filesystem::path& program,
                                                           const std::wstring& path_value) {
  const std::wstring& text = program.native();
  if (text.empty()) return std::unexpected(OsError{ERROR_FILE_NOT_FOUND, "find program"});
  if (text.find_first_of(L"\\/:") != std::wstring::npos) return program;
  std::wstring name = text;
  if (!has_extension(name)) name += L".exe";
  std::vector<std::filesystem::path> folders{own_folder(), system_folder(), windows_folder()};
  std::size_t start = 0;
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(L';', start);
    if (end == std::wstring::npos) end = path_value.size();
    std::wstring folder = path_value.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    const bool absolute = (folder.size() >= 3 && folder[1] == L':') ||
                          (folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/'));
    if (absolute) folders.emplace_back(folder);
    start = end + 1;
  }
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::filesystem::path candidate = folder / name;
    if (exists_as_file(candidate)) return candidate;
  }
  return std::unexpected(OsError{ERROR_FILE_NOT_FOUND, "find program"});
}

std::expected<CommandLine, OsError> command_line(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args) {
  CommandLine result;
  if (!is_batch(program)) {
    result.application = program;
    append_quoted(result.text, program.native());
    for (const std::string& arg : args) {
      result.text.push_back(L' ');
      append_quoted(result.text, widen(arg));
    }
    return result;
  }
  if (program.native().find(L'"') != std::wstring::npos) {
    return std::unexpected(OsError{ERROR_BAD_ARGUMENTS, "quote batch file"});
  }
  // cmd would start and answer a missing batch file with its own message and status, where a
  // missing program fails to start at all.
  if (!exists_as_file(program)) {
    return std::unexpected(OsError{ERROR_FILE_NOT_FOUND, "find batch file"});
  }
  result.application = system_folder() / L"cmd.exe";
  // cmd strips the outer pair of quotes after /c and runs what lies between them.
  result.text = L"cmd.exe /e:ON /v:OFF /d /c \"\"";
  result.text.append(program.native());
  result.text.push_back(L'"');
  for (const std::string& arg : args) {
    result.text.push_back(L' ');
    if (!append_batch_argument(result.text, widen(arg))) {
      return std::unexpected(OsError{ERROR_BAD_ARGUMENTS, "quote batch argument"});
    }
  }
  result.text.push_back(L'"');
  return result;
}

Environment own_environment() {
  Environment environment;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return environment;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Names such as "=C:" (the folders of drives) begin with "=".
    const std::size_t equals = text.find(L'=', 1);
    if (equals == std::wstring_view::npos) continue;
    environment.emplace_back(std::wstring(text.substr(0, equals)),
                             std::wstring(text.substr(equals + 1)));
  }
  ::FreeEnvironmentStringsW(block);
  return environment;
}

void set_variable(Environment& environment, std::wstring name, std::wstring value) {
  const std::wstring key = lower(name);
  for (auto& [existing, old] : environment) {
    if (lower(existing) == key) {
      existing = std::move(name);
      old = std::move(value);
      return;
    }
  }
  environment.emplace_back(std::move(name), std::move(value));
}

std::optional<std::wstring> find_variable(const Environment& environment, std::wstring_view name) {
  const std::wstring key = lower(name);
  for (const auto& [existing, value] : environment) {
    if (lower(existing) == key) return value;
  }
  return std::nullopt;
}

std::expected<CommandLine, OsError> prepare_launch(
    Environment& environment, const std::filesystem::path& program,
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [name, value] : changes) {
    set_variable(environment, widen(name), widen(value));
  }
  auto found = find_program(program, find_variable(environment, L"PATH").value_or(L""));
  if (!found) return std::unexpected(found.error());
  return command_line(*found, args);
}

std::wstring environment_block(Environment environment) {
  std::stable_sort(environment.begin(), environment.end(),
                   [](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
  std::wstring block;
  for (const auto& [name, value] : environment) {
    block.append(name);
    block.push_back(L'=');
    block.append(value);
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

std::expected<UniqueHandle, OsError> create_job(bool kill_on_close) {
  UniqueHandle job(as_native(::CreateJobObjectW(nullptr, nullptr)));
  if (!job.valid()) return std::unexpected(last_os_error("CreateJobObjectW"));
  if (kill_on_close) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(as_handle(job.get()), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
      return std::unexpected(last_os_error("SetInformationJobObject"));
    }
  }
  return job;
}

}  // namespace halbor::platform::win32
