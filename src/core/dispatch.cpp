/*
 * Looks up a call's name in a command table and runs its binding, either right away on the calling
 * thread or as a task of the task runtime. An exception from a body is logged and turned into a
 * failure answer, unless the body had already answered. The file also builds the fixed answer
 * texts that transports send for unknown names, thrown bodies and unreadable arguments.
 */
#include "core/dispatch.h"

#include <cstdio>
#include <exception>
#include <memory>

#include <fmt/format.h>

#include "core/task_runtime.h"

namespace halbor::core {
namespace {

// A body that throws is a bug; the call still gets its one answer.
void run_guarded(const CommandEntry& entry, CommandInvocation& call) {
  try {
    entry.run(call);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halbor: bug: command %s threw: %s\n", call.name.c_str(), e.what());
    // A body that answered before throwing keeps that answer, so no second answer is sent from
    // here.
    if (!call.responder.answered()) {
      call.responder.fail(internal_error_text(call.name, e.what()));
    }
  } catch (...) {
    std::fprintf(stderr, "halbor: bug: command %s threw\n", call.name.c_str());
    if (!call.responder.answered()) {
      call.responder.fail(fmt::format("Internal error in command {}", call.name));
    }
  }
}

}  // namespace

std::optional<CommandKind> command_kind(const CommandTable& table, std::string_view name) {
  const CommandEntry* entry = table.find(name);
  if (entry == nullptr) return std::nullopt;
  return entry->kind;
}

bool dispatch_command(const CommandTable& table, CommandInvocation& invocation) {
  const CommandEntry* entry = table.find(invocation.name);
  if (entry == nullptr) return false;
  if (entry->kind == CommandKind::CommandLoop) {
    run_guarded(*entry, invocation);
    return true;
  }
  // The invocation moves into shared ownership so that it outlives this call. The caller's
  // invocation is left moved-from, and the task answers later.
  TaskRuntime::instance().spawn([entry, call = std::make_shared<CommandInvocation>(std::move(
                                            invocation))] { run_guarded(*entry, *call); });
  return true;
}

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::string internal_error_text(std::string_view name, std::string_view cause) {
  return fmt::format("Internal error in command {}: {}", name, cause);
}

std::string invalid_json_arguments_text(std::string_view parser_error) {
  return fmt::format("invalid JSON arguments: {}", parser_error);
}

}  // namespace halbor::core
