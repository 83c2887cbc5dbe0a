#pragma once

#include <string_view>

namespace halbor::doctor {

// Every occurrence of `c` removed from the start, repeatedly.
inline std::string_view strip_leading(std::string_view text, char c) {
  while (text.starts_with(c)) text.remove_prefix(1);
  return text;
}

// Every occurrence of `c` removed from the end, repeatedly.
inline std::string_view strip_trailing(std::string_view text, char c) {
  while (text.ends_with(c)) text.remove_suffix(1);
  return text;
}

// Every occurrence of `c` removed from both ends.
inline std::string_view trim_char(std::string_view text, char c) {
  return strip_trailing(strip_leading(text, c), c);
}

}  // namespace halbor::doctor
