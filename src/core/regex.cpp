#include "core/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace halbor::core {

struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

std::optional<std::string_view> RegexMatch::group(std::string_view text, std::size_t index) const {
  if (index >= groups.size() || groups[index].first == npos) return std::nullopt;
  return text.substr(groups[index].first, groups[index].second - groups[index].first);
}

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, RegexOptions options) {
  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF;
  if (options.case_insensitive) flags |= PCRE2_CASELESS;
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
