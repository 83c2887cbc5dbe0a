#include "core/dispatch.h"

#include <array>
#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "core/command_bindings.h"
#include "core/task_runtime.h"

namespace halbor::core {
namespace {

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  void (*run)(CommandInvocation&);
};

using enum CommandKind;

// Every command the page may call, in the order they are documented.
constexpr std::array<CommandEntry, 32> kCommands{{
    {"greet", EventLoop, bindings::greet},
    {"get_default_terminal_directory", EventLoop, bindings::get_default_terminal_directory},
    {"list_project_files", EventLoop, bindings::list_project_files},
    {"read_project_file", EventLoop, bindings::read_project_file},
    {"write_project_file", EventLoop, bindings::write_project_file},
    {"open_file", EventLoop, bindings::open_file},
    {"search_project", EventLoop, bindings::search_project},
    {"replace_in_project", EventLoop, bindings::replace_in_project},
    {"git_status", EventLoop, bindings::git_status},
    {"git_stage", EventLoop, bindings::git_stage},
    {"git_unstage", EventLoop, bindings::git_unstage},
    {"git_discard", EventLoop, bindings::git_discard},
    {"git_commit", EventLoop, bindings::git_commit},
    {"git_pull", EventLoop, bindings::git_pull},
    {"git_push", EventLoop, bindings::git_push},
    {"git_init", EventLoop, bindings::git_init},
    {"git_clone", EventLoop, bindings::git_clone},
    {"run_flutter_project", EventLoop, bindings::run_flutter_project},
    {"stop_flutter_project", EventLoop, bindings::stop_flutter_project},
    {"flutter_hot_reload", EventLoop, bindings::flutter_hot_reload},
    {"flutter_hot_restart", EventLoop, bindings::flutter_hot_restart},
    {"flutter_build", EventLoop, bindings::flutter_build},
    {"start_terminal", EventLoop, bindings::start_terminal},
    {"write_terminal", EventLoop, bindings::write_terminal},
    {"resize_terminal", EventLoop, bindings::resize_terminal},
    {"stop_terminal", EventLoop, bindings::stop_terminal},
    {"analyze_project_doctor", EventLoop, bindings::analyze_project_doctor},
    {"apply_safe_fix", EventLoop, bindings::apply_safe_fix},
    {"detect_project", Task, bindings::detect_project},
    {"check_environment", Task, bindings::check_environment},
    {"detect_devices", Task, bindings::detect_devices},
    {"detect_run_targets", Task, bindings::detect_run_targets},
}};

constexpr std::size_t kMaxNameLength = 30;
constexpr std::size_t kMaxPerLength = 6;

// For each name length, the indices of the commands of that length (0xFF ends a bucket).
struct LengthBuckets {
  std::array<std::array<std::uint8_t, kMaxPerLength>, kMaxNameLength + 1> slots{};
};

consteval LengthBuckets make_buckets() {
  LengthBuckets buckets;
  for (auto& bucket : buckets.slots) bucket.fill(0xFF);
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    auto& bucket = buckets.slots[kCommands[i].name.size()];
    std::size_t k = 0;
    while (bucket[k] != 0xFF) ++k;  // a seventh name of one length fails to compile here
    bucket[k] = static_cast<std::uint8_t>(i);
  }
  return buckets;
}

constexpr LengthBuckets kBuckets = make_buckets();

const CommandEntry* find_command(std::string_view name) {
  if (name.size() > kMaxNameLength) return nullptr;
  for (std::uint8_t index : kBuckets.slots[name.size()]) {
    if (index == 0xFF) break;
    if (kCommands[index].name == name) return &kCommands[index];
  }
  return nullptr;
}

// A body that throws is a bug; the call still gets its one answer.
void run_guarded(const CommandEntry& entry, CommandInvocation& call) {
  try {
    entry.run(call);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halbor: bug: command %s threw: %s\n", call.name.c_str(), e.what());
    if (!call.responder.answered()) {
      call.responder.fail(fmt::format("Internal error in command {}: {}", call.name, e.what()));
    }
  } catch (...) {
    std::fprintf(stderr, "halbor: bug: command %s threw\n", call.name.c_str());
    if (!call.responder.answered()) {
      call.responder.fail(fmt::format("Internal error in command {}", call.name));
    }
  }
}

}  // namespace

std::optional<CommandKind> command_kind(std::string_view name) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return std::nullopt;
  return entry->kind;
}

bool dispatch_command(CommandInvocation& invocation) {
  const CommandEntry* entry = find_command(invocation.name);
  if (entry == nullptr) return false;
  if (entry->kind == EventLoop) {
    run_guarded(*entry, invocation);
    return true;
  }
  TaskRuntime::instance().spawn([entry, call = std::make_shared<CommandInvocation>(std::move(
                                            invocation))] { run_guarded(*entry, *call); });
  return true;
}

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace halbor::core
