#pragma once

// What the rooms' bindings use: each take_* reads one argument of the call with the readers
// of argument_readers.h into `out`; on a rejection it answers the call with the rejection
// text and gives false, so a binding stops at its first bad argument and runs nothing of the
// body. The answer_* helpers answer a body's result.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/command_error.h"
#include "core/command_invocation.h"
#include "core/task_runtime.h"

namespace halbor::core {

// Moves the text out of the payload: the binding takes each argument once.
[[nodiscard]] bool take_string(CommandInvocation& call, std::string_view key, std::string& out);
[[nodiscard]] bool take_optional_string(CommandInvocation& call, std::string_view key,
                                        std::optional<std::string>& out);
// A path argument: a string that holds no NUL character.
[[nodiscard]] bool take_path(CommandInvocation& call, std::string_view key, std::string& out);
[[nodiscard]] bool take_optional_path(CommandInvocation& call, std::string_view key,
                                      std::optional<std::string>& out);
[[nodiscard]] bool take_bool(CommandInvocation& call, std::string_view key, bool& out);
[[nodiscard]] bool take_u16(CommandInvocation& call, std::string_view key, std::uint16_t& out);

// The body's JSON value or its failure, through the responder.
void answer(Responder& responder, const CommandResult& result);
void answer(CommandInvocation& call, const CommandResult& result);
// The same, a string answer (a file's text) handed on as the string itself.
void answer(CommandInvocation& call, CommandResult&& result);
// The same for a body that wrote its answer as JSON text.
void answer(CommandInvocation& call, CommandTextResult result);

// A task's slow work on the task runtime's blocking pool, answered from there. When `body`
// breaks down (throws) instead of giving a result, the answer is `failure_text` with the
// failure's text in its one placeholder.
template <class Body>
void run_blocking(Responder responder, std::string_view failure_text, Body body) {
  TaskRuntime::instance().spawn_blocking(
      [responder = std::move(responder), failure_text, body = std::move(body)]() mutable {
        std::optional<CommandResult> result;
        std::string failure;
        try {
          result = body();
        } catch (const std::exception& e) {
          failure = e.what();
        } catch (...) {
          failure = "unknown failure";
        }
        if (result) {
          answer(responder, *result);
        } else {
          std::fprintf(stderr, "halbor: task failed: %s\n", failure.c_str());
          responder.fail(fmt::vformat(failure_text, fmt::make_format_args(failure)));
        }
      });
}

}  // namespace halbor::core
