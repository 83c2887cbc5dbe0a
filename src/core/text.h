#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace halbor::core {

// Decodes bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Unicode white space (the White_Space property) removed from both ends.
std::string_view trim(std::string_view text);
// Empty after trim.
bool is_blank(std::string_view text);

// Byte offset of the first Unicode white-space character at or after `from`; npos when none.
std::size_t find_white_space(std::string_view text, std::size_t from = 0);
// The words of a text split at runs of Unicode white space (no empty words).
std::vector<std::string_view> split_white_space(std::string_view text);

// The lines of a text: split at "\n", a "\r" just before it dropped; a last piece without a
// line end is a line too; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Full Unicode lower-casing (including the context-dependent final sigma and the
// two-character mapping of U+0130). Invalid UTF-8 is decoded lossily first.
std::string to_lower_unicode(std::string_view text);
// ASCII letters lower-cased; every other byte kept as it is, whatever the locale.
std::string to_lower_ascii(std::string_view text);
// Equal when lower-cased as to_lower_ascii does.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The texts in order, `separator` between each two.
std::string join(const std::vector<std::string>& texts, std::string_view separator);

// The first line as split_lines gives it; empty for an empty text.
std::string_view first_line(std::string_view text);

// Sorted by bytes, duplicates removed.
void sort_unique(std::vector<std::string>& texts);

}  // namespace halbor::core
