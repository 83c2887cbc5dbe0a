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

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, RegexOptions options) {
  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF;
  if (options.case_insensitive) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   flags, &error, &offset, nullptr);
  if (code == nullptr) {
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
  holder->automaton = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                    flags & ~static_cast<std::uint32_t>(PCRE2_MATCH_INVALID_UTF),
                                    &error, &offset, nullptr);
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
