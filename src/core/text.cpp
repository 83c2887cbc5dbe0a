/*
 * UTF-8 and text helpers built on sequence_length, which validates one sequence at the front of a
 * text and decodes its code point. Lossy decoding, validation, trimming, white-space search and
 * Unicode lower-casing all step through text with it. They therefore agree on what counts as
 * invalid and on how many bytes an invalid part spans. The remaining helpers work on bytes alone:
 * ASCII case folding, line splitting, joining and sorting.
 */
#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/character_case.h"
#include "platform/memory.h"

namespace halbor::core {
namespace {

// Appended once for each maximal invalid subpart.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Only A to Z change, independent of any locale.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the valid UTF-8 sequence at the front of `s`, or the length of the maximal
// subpart to replace (at least 1) as a negative number.
int sequence_length(std::string_view s, char32_t* out) {
  // Reads s[0] unchecked, so callers must pass a non-empty text; each caller here checks first.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  }
  int need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 are rejected outright; the narrowed second-byte
  // range for E0, ED, F0 and F4 rules out overlong forms, surrogates and code points above
  // U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    // The i bytes accepted so far form the maximal subpart; for E2 82 41 the check fails at i=2,
    // so two bytes are replaced and the 'A' is kept.
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < lo || b > hi) return -i;
    // Only the second byte has a narrowed range; later continuation bytes use the full 0x80 to
    // 0xBF.
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  *out = cp;
  return need + 1;
}

// Expects a valid scalar value; the encoded length is chosen by the thresholds 0x80, 0x800 and
// 0x10000.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Each step consumes at least one byte, so the loop always ends.
  while (!bytes.empty()) {
    char32_t cp = 0;
    const int n = sequence_length(bytes, &cp);
    if (n > 0) {
      out.append(bytes.substr(0, static_cast<std::size_t>(n)));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else {
      out.append(kReplacement);
      bytes.remove_prefix(static_cast<std::size_t>(-n));
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    // Runs of ASCII, the bulk of source files, 32 and then eight bytes at a time.
    std::uint64_t words[4];
    while (bytes.size() >= sizeof words) {
      std::memcpy(words, bytes.data(), sizeof words);
      // The mask keeps the top bit of every byte, so any non-ASCII byte in the 32 bytes sends the
      // loop to the slower checks.
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) break;
      bytes.remove_prefix(sizeof words);
    }
    std::uint64_t word = 0;
    while (bytes.size() >= sizeof word) {
      std::memcpy(&word, bytes.data(), sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      bytes.remove_prefix(sizeof word);
    }
    // At this point fewer than 8 bytes remain or a non-ASCII byte is at the front; one sequence is
    // checked and the fast loops resume.
    if (bytes.empty()) break;
    char32_t cp = 0;
    const int n = sequence_length(bytes, &cp);
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string_view trim(std::string_view text) {
  // Walk code points from the front, then from the back.
  while (!text.empty()) {
    char32_t cp = 0;
    const int n = sequence_length(text, &cp);
    // An invalid sequence stops trimming; it is never counted as white space.
    if (n < 0 || !is_white_space(cp)) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  while (!text.empty()) {
    // Steps back over at most three continuation bytes to find where the last character starts.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           text.size() - start < 4) {
      --start;
    }
    char32_t cp = 0;
    const int n = sequence_length(text.substr(start), &cp);
    // The sequence must end exactly at the text's end, so a stray trailing continuation byte stops
    // the trim.
    if (n < 0 || static_cast<std::size_t>(n) != text.size() - start || !is_white_space(cp)) {
      break;
    }
    text.remove_suffix(text.size() - start);
  }
  return text;
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

// Invalid subparts are skipped by their length; a `from` at or beyond the end gives npos.
std::size_t find_white_space(std::string_view text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size()) {
    char32_t cp = 0;
    const int n = sequence_length(text.substr(at), &cp);
    if (n > 0 && is_white_space(cp)) return at;
    at += static_cast<std::size_t>(n > 0 ? n : -n);
  }
  return std::string_view::npos;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  while (true) {
    // Trimming before each word removes the separator run that the previous cut left at the front.
    text = trim(text);
    if (text.empty()) return words;
    const std::size_t end = find_white_space(text);
    words.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return words;
    text.remove_prefix(end);
  }
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A "\r" is dropped only before a "\n"; a final line ending in "\r" keeps it, and "a\n" gives
    // just ["a"].
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string to_lower_unicode(std::string_view text) {
  // Walks the bytes once; ASCII, the bulk of tool output, never leaves the fast path.
  std::string out;
  platform::reserve_with_large_pages(out, text.size());
  char32_t previous = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // A run of ASCII is lowered into room taken for it whole: a byte at a time, the string's
    // length would be written after each one.
    std::size_t end = at;
    while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    if (end > at) {
      const std::size_t from = out.size();
      // Writes the lowered run straight into the grown buffer, and the lambda keeps the whole new
      // size.
      out.resize_and_overwrite(from + (end - at), [&](char* data, std::size_t size) {
        for (std::size_t i = at; i < end; ++i) data[from + i - at] = lower_ascii(text[i]);
        return size;
      });
      // The last ASCII byte becomes the context, so a sigma after an ASCII letter counts as
      // following a cased letter.
      previous = static_cast<unsigned char>(text[end - 1]);
      at = end;
      continue;
    }
    char32_t c = 0;
    const int n = sequence_length(text.substr(at), &c);
    // An invalid subpart lowers to U+FFFD, and all of its bytes are skipped.
    if (n < 0) c = 0xFFFD;
    at += static_cast<std::size_t>(n < 0 ? -n : n);
    // U+0130 lowers to two code points, so the output can be longer than the input.
    if (c == 0x130) {
      append_utf8(out, U'i');
      append_utf8(out, 0x307);
    } else if (c == 0x3A3) {
      // Final sigma: after a cased letter and not before one.
      char32_t next = 0;
      // Looks at the next character without consuming it; an invalid one is judged as U+FFFD.
      if (at < text.size() && sequence_length(text.substr(at), &next) < 0) next = 0xFFFD;
      // previous is 0 only at the start of the text, which has no cased letter before it.
      const bool after_cased = previous != 0 && platform::is_cased(previous);
      const bool before_cased = at < text.size() && platform::is_cased(next);
      append_utf8(out, after_cased && !before_cased ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, platform::lower_case(c));
    }
    // The unlowered character is kept as context for the next sigma.
    previous = c;
  }
  return out;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Texts of different lengths compare unequal.
  return std::ranges::equal(a, b, [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  // As in split_lines, the "\r" goes only when a "\n" follows.
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

void sort_unique(std::vector<std::string>& texts) {
  std::ranges::sort(texts);
  // unique only drops adjacent duplicates, which is why the sort comes first; erase removes the
  // leftover tail.
  const auto [first, last] = std::ranges::unique(texts);
  texts.erase(first, last);
}

}  // namespace halbor::core
