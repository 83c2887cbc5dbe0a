#pragma once

#include <optional>
#include <string>

#include "core/json.h"

namespace halbor::insight {

// An optional text as an answer member: the string, or null.
inline core::Json optional_text(const std::optional<std::string>& value) {
  return value ? core::Json(*value) : core::Json(nullptr);
}

}  // namespace halbor::insight
