#include "core/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <cstdint>

#include <pcre2.h>

#include "core/text.h"

namespace halbor::core {

struct Regex::Code {
  pcre2_code* code = nullptr;
  // The same pattern for the automaton matcher, which does not take invalid UTF-8: it only
  // runs on texts checked first. Null when it could not be compiled.
  pcre2_code* automaton = nullptr;
  ~Code() {
    pcre2_code_free(code);
    pcre2_code_free(automaton);
  }
};

std::optional<std::string_view> RegexMatch::group(std::string_view text, std::size_t index) const {
  if (index >= groups.size() || groups[index].first == npos) return std::nullopt;
  return text.substr(groups[index].first, groups[index].second - groups[index].first);
}

namespace {

// Unicode's word characters, as its regular-expression guideline defines \w: the engine's own
// Unicode \w leaves out the combining marks, so it would split "सेटिंग्स" or a decomposed "ć".
constexpr std::string_view kWordItems = "\\p{Alpha}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}";

std::string word_class() { return "[" + std::string(kWordItems) + "]"; }
std::string non_word_class() { return "[^" + std::string(kWordItems) + "]"; }

// Bytes of the character that starts at `at`, at least one, never past the end.
std::size_t character_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size() - at);
}

// The end of an escape that starts at `at` (a backslash): "\Q" runs to its "\E", "\c" takes
// the character after it, any other the one character after the backslash.
std::size_t escape_end(std::string_view pattern, std::size_t at) {
  if (at + 1 >= pattern.size()) return pattern.size();
  const char kind = pattern[at + 1];
  if (kind == 'Q') {
    const std::size_t end = pattern.find("\\E", at + 2);
    return end == std::string_view::npos ? pattern.size() : end + 2;
  }
  if (kind == 'c' && at + 2 < pattern.size()) return at + 2 + character_at(pattern, at + 2);
  return at + 1 + character_at(pattern, at + 1);
}

// Rewrites the class that starts at `at` ("[") into `out`, the word items spelt out; gives
// where it ends. A class that also takes the non-word characters becomes a group, since a
// class cannot hold the complement of a set of properties.
std::size_t rewrite_class(std::string_view pattern, std::size_t at, std::string& out) {
  std::size_t i = at + 1;
  const bool negated = i < pattern.size() && pattern[i] == '^';
  if (negated) ++i;
  std::string items;
  bool non_word = false;
  for (bool first = true; i < pattern.size(); first = false) {
    const char c = pattern[i];
    if (c == ']' && !first) {
      if (!non_word) {
        out.append(negated ? "[^" : "[").append(items).push_back(']');
      } else if (items.empty()) {
        out.append(negated ? word_class() : non_word_class());
      } else {
        if (items.starts_with('^')) items.insert(0, "\\");
        out.append(negated ? "(?:(?![" + items + "])" + word_class() + ")"
                           : "(?:[" + items + "]|" + non_word_class() + ")");
      }
      return i + 1;
    }
    if (c == '\\' && i + 1 < pattern.size() && (pattern[i + 1] == 'w' || pattern[i + 1] == 'W')) {
      if (pattern[i + 1] == 'w') items.append(kWordItems);
      non_word = non_word || pattern[i + 1] == 'W';
      i += 2;
    } else if (c == '\\') {
      const std::size_t end = escape_end(pattern, i);
      items.append(pattern.substr(i, end - i));
      i = end;
    } else if (pattern.substr(i).starts_with("[:word:]")) {
      items.append(kWordItems);
      i += 8;
    } else if (pattern.substr(i).starts_with("[:^word:]")) {
      non_word = true;
      i += 9;
    } else if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      const std::size_t end = pattern.find(":]", i + 2);
      const std::size_t stop = end == std::string_view::npos ? i + 2 : end + 2;
      items.append(pattern.substr(i, stop - i));
      i = stop;
    } else {
      const std::size_t length = character_at(pattern, i);
      items.append(pattern.substr(i, length));
      i += length;
    }
  }
  // No closing bracket: left as written, for the engine to report.
  out.append(pattern.substr(at));
  return pattern.size();
}

// The pattern with \w, \W, \b and \B (and the POSIX word class) in terms of Unicode's word
// characters; everything else as written.
std::string with_unicode_words(std::string_view pattern) {
  const std::string word = word_class();
  const std::string boundary =
      "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
  const std::string inside =
      "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      switch (pattern[i + 1]) {
        case 'w':
          out.append(word);
          break;
        case 'W':
          out.append(non_word_class());
          break;
        case 'b':
          out.append(boundary);
          break;
        case 'B':
          out.append(inside);
          break;
        default: {
          const std::size_t end = escape_end(pattern, i);
          out.append(pattern.substr(i, end - i));
          i = end;
          continue;
        }
      }
      i += 2;
    } else if (c == '[') {
      i = rewrite_class(pattern, i, out);
    } else if (pattern.substr(i).starts_with("(?#")) {
      const std::size_t end = pattern.find(')', i);
      const std::size_t stop = end == std::string_view::npos ? pattern.size() : end + 1;
      out.append(pattern.substr(i, stop - i));
      i = stop;
    } else {
      const std::size_t length = character_at(pattern, i);
      out.append(pattern.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, RegexOptions options) {
  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF;
  if (options.case_insensitive) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  const auto compile_text = [&](std::string_view text, std::uint32_t with, int& error,
                                PCRE2_SIZE& offset) {
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), with, &error,
                         &offset, nullptr);
  };
  const std::string rewritten = with_unicode_words(pattern);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = compile_text(rewritten, flags, error, offset);
  if (code == nullptr) {
    // The offset of the error in the pattern as written, where the rewrite moved it.
    if (rewritten != pattern) {
      int original_error = 0;
      PCRE2_SIZE original_offset = 0;
      if (pcre2_code* original = compile_text(pattern, flags, original_error, original_offset)) {
        pcre2_code_free(original);
      } else {
        error = original_error;
        offset = original_offset;
      }
    }
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    return std::unexpected(std::string(reinterpret_cast<const char*>(message)) + " at offset " +
                           std::to_string(offset));
  }
  auto holder = std::make_shared<Code>();
  holder->code = code;
  std::size_t size = 0;
  pcre2_pattern_info(code, PCRE2_INFO_SIZE, &size);
  if (size > kSizeLimit) {
    return std::unexpected("Compiled regex exceeds size limit of " + std::to_string(kSizeLimit) +
                           " bytes.");
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // the interpreter serves when JIT is absent
  holder->automaton = compile_text(
      rewritten, flags & ~static_cast<std::uint32_t>(PCRE2_MATCH_INVALID_UTF), error, offset);
  Regex regex;
  regex.code_ = std::move(holder);
  return regex;
}

std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t start) const {
  if (start > text.size()) return std::nullopt;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code_->code, nullptr), &pcre2_match_data_free);
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                             start, 0, data.get(), nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  RegexMatch match;
  const std::size_t groups = group_count() + 1;
  match.groups.reserve(groups);
  for (std::size_t i = 0; i < groups; ++i) {
    const bool set = i < static_cast<std::size_t>(rc) && ovector[2 * i] != PCRE2_UNSET;
    match.groups.emplace_back(set ? ovector[2 * i] : RegexMatch::npos,
                              set ? ovector[2 * i + 1] : RegexMatch::npos);
  }
  return match;
}

std::size_t Regex::group_count() const {
  std::uint32_t count = 0;
  pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &count);
  return count;
}

std::optional<std::size_t> Regex::group_index(std::string_view name) const {
  const std::string key(name);
  const int index =
      pcre2_substring_number_from_name(code_->code, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

namespace {

std::string engine_error_text(int code) {
  PCRE2_UCHAR message[256];
  if (pcre2_get_error_message(code, message, sizeof message) < 0) {
    return "matching failed with code " + std::to_string(code);
  }
  return std::string(reinterpret_cast<const char*>(message));
}

// Bytes in the UTF-8 character that begins with `lead`; 1 for a stray byte.
std::size_t character_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

struct RegexScanner::Scratch {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  std::size_t groups = 1;
  pcre2_match_data* automaton_data = nullptr;
  std::vector<int> automaton_workspace;
  // The last text checked as UTF-8, so that a text is checked once for all its finds.
  const char* checked_text = nullptr;
  std::size_t checked_size = 0;
  bool checked_valid = false;
  ~Scratch() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_data_free(automaton_data);
  }
};

RegexScanner::RegexScanner(const Regex& regex, Effort effort)
    : code_(regex.code_), scratch_(std::make_unique<Scratch>()), effort_(effort) {
  scratch_->data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  scratch_->context = pcre2_match_context_create(nullptr);
  // The default 32 KiB stack of the compiled matcher is too small for long lines with
  // nested groups; past this the interpreter takes over (see find).
  scratch_->jit_stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
  if (scratch_->context != nullptr && scratch_->jit_stack != nullptr) {
    pcre2_jit_stack_assign(scratch_->context, nullptr, scratch_->jit_stack);
  }
  std::uint32_t count = 0;
  pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &count);
  scratch_->groups = count + 1;
}

RegexScanner::~RegexScanner() = default;

int RegexScanner::match(std::string_view text, std::size_t start, std::uint32_t limit,
                        std::uint32_t options) {
  if (scratch_->context != nullptr) pcre2_set_match_limit(scratch_->context, limit);
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  int rc = pcre2_match(code_->code, subject, text.size(), start, options, scratch_->data,
                       scratch_->context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(code_->code, subject, text.size(), start, options | PCRE2_NO_JIT,
                     scratch_->data, scratch_->context);
  }
  return rc;
}

namespace {

// Backtracking steps per start that a find may take before the automaton takes over; plain
// patterns stay far below it. The engine's own limit stays for the automaton's own checks.
constexpr std::uint32_t kCheapLimit = 10'000;
constexpr std::uint32_t kFullLimit = 10'000'000;

}  // namespace

std::optional<std::expected<bool, std::string>> RegexScanner::guided_find(std::string_view text,
                                                                          std::size_t start) {
  if (code_->automaton == nullptr) return std::nullopt;
  Scratch& scratch = *scratch_;
  if (scratch.checked_text != text.data() || scratch.checked_size != text.size()) {
    scratch.checked_text = text.data();
    scratch.checked_size = text.size();
    scratch.checked_valid = is_valid_utf8(text);
  }
  if (!scratch.checked_valid) return std::nullopt;
  if (scratch.automaton_data == nullptr) {
    scratch.automaton_data = pcre2_match_data_create(1, nullptr);
    scratch.automaton_workspace.resize(20000);
    if (scratch.automaton_data == nullptr) return std::nullopt;
  }
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  for (std::size_t from = start; from <= text.size();) {
    if (scratch.context != nullptr) pcre2_set_match_limit(scratch.context, kFullLimit);
    const int found = pcre2_dfa_match(
        code_->automaton, subject, text.size(), from, PCRE2_DFA_SHORTEST | PCRE2_NO_UTF_CHECK,
        scratch.automaton_data, scratch.context, scratch.automaton_workspace.data(),
        scratch.automaton_workspace.size());
    if (found == PCRE2_ERROR_NOMATCH) return false;
    if (found < 0) return std::nullopt;  // an item or a size the automaton cannot take
    const std::size_t at = pcre2_get_ovector_pointer(scratch.automaton_data)[0];
    // The match that the backtracking matcher would have found starts here, if its stricter
    // forms (atomic groups, possessive repeats) agree; where they do not, go on after it.
    const int rc = match(text, at, kFullLimit, PCRE2_ANCHORED | PCRE2_NO_JIT);
    if (rc >= 0) return true;
    if (rc != PCRE2_ERROR_NOMATCH) return std::unexpected(engine_error_text(rc));
    if (at >= text.size()) return false;
    from = at + character_length(static_cast<unsigned char>(text[at]));
  }
  return false;
}

std::expected<bool, std::string> RegexScanner::find(std::string_view text, std::size_t start) {
  if (start > text.size()) return false;
  if (scratch_->data == nullptr) return std::unexpected(engine_error_text(PCRE2_ERROR_NOMEMORY));
  int rc = match(text, start, kCheapLimit);
  if (rc == PCRE2_ERROR_MATCHLIMIT && effort_ == Effort::Bounded) {
    if (auto guided = guided_find(text, start)) return *std::move(guided);
    rc = match(text, start, kFullLimit);
  }
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) return std::unexpected(engine_error_text(rc));
  return true;
}

std::pair<std::size_t, std::size_t> RegexScanner::group(std::size_t index) const {
  constexpr auto npos = RegexMatch::npos;
  if (index >= scratch_->groups) return {npos, npos};
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch_->data);
  if (ovector[2 * index] == PCRE2_UNSET) return {npos, npos};
  return {ovector[2 * index], ovector[2 * index + 1]};
}

std::expected<bool, std::string> RegexScanner::next(std::string_view text, Iteration& state) {
  auto found = find(text, state.position);
  if (!found || !*found) return found;
  auto [start, end] = group(0);
  if (start == end && state.last_end == end) {
    if (state.position >= text.size()) return false;
    const auto lead = static_cast<unsigned char>(text[state.position]);
    found = find(text, std::min(text.size(), state.position + character_length(lead)));
    if (!found || !*found) return found;
    end = group(0).second;
  }
  state.position = end;
  state.last_end = end;
  return true;
}

std::expected<std::size_t, std::string> RegexScanner::count(std::string_view text) {
  return for_each(text, [] {});
}

std::string regex_escape(std::string_view literal) {
  constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (kMeta.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace halbor::core
