#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halbor::core {

struct RegexOptions {
  bool case_insensitive = false;  // with Unicode case folding
};

// Byte offsets of one match: groups[0] is the whole match; a group that did not take part
// is {npos, npos}.
struct RegexMatch {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::vector<std::pair<std::size_t, std::size_t>> groups;

  std::size_t start() const { return groups[0].first; }
  std::size_t end() const { return groups[0].second; }
  // The text of a group, none when it did not take part.
  std::optional<std::string_view> group(std::string_view text, std::size_t index) const;
};

// A compiled Perl-style pattern over UTF-8 text: Unicode classes and word boundaries
// (\s, \w, \d, \b are Unicode-aware), "$" only at the very end, leftmost-first matching.
// Subjects that are not valid UTF-8 are searched without error. Immutable and shareable
// across threads once compiled.
class Regex {
 public:
  // The compiled form may not exceed this many bytes.
  static constexpr std::size_t kSizeLimit = 10 * 1024 * 1024;

  // Fails with the engine's description of the syntax error, or with
  // "Compiled regex exceeds size limit of 10485760 bytes." for an oversized pattern.
  [[nodiscard]] static std::expected<Regex, std::string> compile(std::string_view pattern,
                                                                 RegexOptions options = {});

  // The leftmost match that starts at or after byte `start`, none when there is none.
  std::optional<RegexMatch> find(std::string_view text, std::size_t start = 0) const;
  bool is_match(std::string_view text) const { return find(text).has_value(); }

  // Number of capture groups, not counting the whole match.
  std::size_t group_count() const;
  // Index of a named group, none when the pattern has no group of that name.
  std::optional<std::size_t> group_index(std::string_view name) const;

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
};

// The pattern that matches `literal` exactly.
std::string regex_escape(std::string_view literal);

}  // namespace halbor::core
