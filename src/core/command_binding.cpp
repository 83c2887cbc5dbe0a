/*
 * Turns reader results into responder calls. Each take_* stores one argument, or answers the call
 * with its rejection and gives false. The answer overloads send a body's result as JSON, as plain
 * text or as JSON pieces, or send its error message. take_string moves a present string straight
 * out of the payload and uses read_string only to produce the rejection text.
 */
#include "core/command_binding.h"

#include "core/argument_readers.h"

namespace halbor::core {
namespace {

// Takes a read value, or answers its rejection text and reports false.
template <class T>
bool take(std::expected<T, std::string> read, T& out, CommandInvocation& call) {
  if (!read) {
    call.responder.fail(read.error());
    return false;
  }
  out = std::move(*read);
  return true;
}

}  // namespace

bool take_string(CommandInvocation& call, std::string_view key, std::string& out) {
  // A text argument may be a 100 MB file or run output: it moves out of the payload instead
  // of being copied, as each argument is taken once.
  if (auto* args = std::get_if<Json>(&call.payload); args != nullptr && args->is_object()) {
    // Only a present string member takes this path. A missing key, a non-string value or a bytes
    // payload falls through to read_string, which builds the matching rejection. The moved-from
    // string stays in the payload, so reading the same key again would not give the text.
    if (auto found = args->find(key); found != args->end() && found->is_string()) {
      out = std::move(found->get_ref<std::string&>());
      return true;
    }
  }
  return take(read_string(call.name, key, call.payload), out, call);
}

bool take_optional_string(CommandInvocation& call, std::string_view key,
                          std::optional<std::string>& out) {
  return take(read_optional_string(call.name, key, call.payload), out, call);
}

bool take_path(CommandInvocation& call, std::string_view key, std::string& out) {
  return take(read_path(call.name, key, call.payload), out, call);
}

bool take_optional_path(CommandInvocation& call, std::string_view key,
                        std::optional<std::string>& out) {
  return take(read_optional_path(call.name, key, call.payload), out, call);
}

bool take_bool(CommandInvocation& call, std::string_view key, bool& out) {
  return take(read_bool(call.name, key, call.payload), out, call);
}

bool take_u16(CommandInvocation& call, std::string_view key, std::uint16_t& out) {
  return take(read_u16(call.name, key, call.payload), out, call);
}

void answer(Responder& responder, const CommandResult& result) {
  if (result) {
    responder.succeed_json(to_json_text(*result));
  } else {
    responder.fail(result.error().message);
  }
}

void answer(CommandInvocation& call, const CommandResult& result) {
  answer(call.responder, result);
}

void answer(CommandInvocation& call, CommandResult&& result) {
  // Only a successful string answer is moved into succeed_text. A failure or any other JSON value
  // goes through the const overload and to_json_text.
  if (result && result->is_string()) {
    return call.responder.succeed_text(std::move(result->get_ref<std::string&>()));
  }
  answer(call.responder, result);
}

void answer(CommandInvocation& call, CommandTextResult result) {
  // When a text result carries pieces, they are sent in place of text.
  if (result && result->pieces) {
    call.responder.succeed_json_pieces(std::move(result->pieces));
  } else if (result) {
    call.responder.succeed_json(std::move(result->text));
  } else {
    call.responder.fail(result.error().message);
  }
}

}  // namespace halbor::core
