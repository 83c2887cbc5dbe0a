#pragma once

// pubspec.lock as pub writes it. A lock of thousands of packages is tens of megabytes, which a
// general YAML reader takes seconds and gigabytes over; pub writes one fixed shape (two
// blanks per level, plain keys, double-quoted or plain-word values), which is read here line
// by line. A text of any other shape (edited by hand, another tool's) is left to the YAML
// reader.

#include <optional>
#include <string_view>

#include "core/yaml.h"

namespace halbor::project {

// The document that the YAML reader gives for `text`, when the text has pub's shape; none
// when it has not (the caller then parses it as YAML). Never fails.
std::optional<core::YamlValue> read_pub_lock_text(std::string_view text);

}  // namespace halbor::project
