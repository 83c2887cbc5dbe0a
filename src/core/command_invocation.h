#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/app_handle.h"
#include "core/json.h"
#include "core/responder.h"

namespace halbor::core {

// A call's payload: normally JSON; the transport may carry raw bytes instead.
using RawBytes = std::vector<std::uint8_t>;
using Payload = std::variant<Json, RawBytes>;

// One page call as the transport hands it to dispatch_command.
struct CommandInvocation {
  std::string name;
  Payload payload;
  AppHandle app;
  Responder responder;
};

}  // namespace halbor::core
